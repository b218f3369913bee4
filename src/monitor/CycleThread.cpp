// The processing timer's worker: waits on the monotonic clock, runs the tick, re-arms.
#include "monitor/CycleThread.h"

namespace lmv {

CycleThread::CycleThread(std::chrono::milliseconds interval) : interval_(interval) {}

CycleThread::~CycleThread() {
    if (worker_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }
}

void CycleThread::Start() {
    if (worker_.joinable()) return;
    worker_ = std::thread([this] { Run(); });
}

void CycleThread::SetEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
        if (enabled) due_ = Clock::now() + interval_;
    }
    wake_.notify_all();
}

bool CycleThread::Enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

bool CycleThread::Stop(std::chrono::milliseconds bound) {
    if (!worker_.joinable()) return true;
    std::unique_lock lock(mutex_);
    stop_ = true;
    wake_.notify_all();
    if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
        // A stage is stuck (a server that never answers): the worker stays with the process.
        lock.unlock();
        worker_.detach();
        return false;
    }
    lock.unlock();
    worker_.join();
    return true;
}

void CycleThread::Run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!enabled_) {
            wake_.wait(lock);
            continue;
        }
        // Waits until the due time on the monotonic clock; wakes early only to re-read the
        // state (switched off, re-armed, stop), never to tick.
        if (Clock::now() < due_) {
            wake_.wait_until(lock, due_);
            continue;
        }
        due_ = Clock::now() + interval_;  // a handler that leaves the timer on ticks again later
        lock.unlock();
        if (tick_) tick_();
        lock.lock();
        if (enabled_ && due_ < Clock::now() + interval_) {
            // The interval counts from the end of the tick, as a timer re-armed by its handler.
            due_ = Clock::now() + interval_;
        }
    }
    done_ = true;
    ended_.notify_all();
}

}  // namespace lmv
