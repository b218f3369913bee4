// A clock that never sleeps: pauses only move its time forward and are recorded.
// Installed for the life of the object.
#pragma once

#include <functional>
#include <vector>

#include "platform/clock.h"

namespace lmv::test {

class FakeClock : public platform::Clock {
public:
    explicit FakeClock(platform::DateTime start = {2026, 12, 15, 10, 0, 0, 0}) : now_(start) {
        platform::SetClock(this);
    }
    ~FakeClock() override { platform::SetClock(nullptr); }

    platform::DateTime Now() override { return now_; }
    int UtcBiasMinutes() override { return bias_; }
    void Sleep(unsigned ms) override {
        sleeps.push_back(ms);
        ticks_ += ms;
        if (onSleep) onSleep(ms);
    }
    std::uint64_t TickCount() override { return ticks_; }

    void Set(platform::DateTime t) { now_ = t; }
    void SetBias(int minutes) { bias_ = minutes; }

    std::vector<unsigned> sleeps;
    // Called on every pause: lets a test act "while the monitor waits" (a converter finishing).
    std::function<void(unsigned)> onSleep;

private:
    platform::DateTime now_;
    int bias_ = 180;  // UTC-3
    std::uint64_t ticks_ = 0;
};

}  // namespace lmv::test
