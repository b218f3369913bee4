// The processing timer with a thread of its own: the cycle runs there, never on the window's
// thread. A tick comes a full interval after the timer was last switched on, measured on the
// monotonic clock (never sooner); the tick handler runs on the worker, one tick at a time, so
// cycles cannot nest. Switching the timer is safe from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace lmv {

class CycleThread {
public:
    using Clock = std::chrono::steady_clock;

    explicit CycleThread(std::chrono::milliseconds interval = std::chrono::milliseconds(2000));
    // Ends the worker and waits for it, unless it was abandoned.
    ~CycleThread();
    CycleThread(const CycleThread&) = delete;
    CycleThread& operator=(const CycleThread&) = delete;

    // What a tick does; set before Start.
    void OnTick(std::function<void()> handler) { tick_ = std::move(handler); }
    // Starts the worker. The timer itself stays as SetEnabled left it.
    void Start();

    // On: the next tick comes one interval from now (switching on again restarts the interval).
    // Off: no tick until switched on. A tick re-arms the timer for one interval after the
    // handler returned, unless the handler switched it off.
    void SetEnabled(bool enabled);
    bool Enabled() const;
    std::chrono::milliseconds Interval() const { return interval_; }
    bool OnWorker() const { return std::this_thread::get_id() == worker_.get_id(); }

    // Asks the worker to end once the tick in hand is done; true when it ended within `bound`.
    // When it did not, the worker is left to the process's end (the caller exits without it).
    bool Stop(std::chrono::milliseconds bound);
    // The worker has left its loop (after Stop, also an abandoned one).
    bool Finished() const {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    void Run();

    const std::chrono::milliseconds interval_;
    std::function<void()> tick_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    bool enabled_ = false;
    bool stop_ = false;
    bool done_ = false;
    Clock::time_point due_{};
    std::thread worker_;
};

}  // namespace lmv
