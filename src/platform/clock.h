// The clock and the pauses, as a seam: the real program sleeps and reads the system clock;
// tests install a Clock of their own so that no test waits out the monitor's fixed pauses.
#pragma once

#include <chrono>
#include <cstdint>

namespace lmv::platform {

struct DateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    // Days since 1899-12-30, as the desktop's date type counts them.
    std::int32_t DayNumber() const;
};

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar (negative before it).
std::int64_t DaysFromCivil(int year, int month, int day);

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time.
    virtual DateTime Now() = 0;
    // Minutes to add to local time to get UTC at the current moment (as Windows' Bias).
    virtual int UtcBiasMinutes() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    // Milliseconds from an arbitrary start; never goes back.
    virtual std::uint64_t TickCount() = 0;
};

// The system clock and real pauses.
class SystemClock : public Clock {
public:
    DateTime Now() override;
    int UtcBiasMinutes() override;
    void Sleep(unsigned milliseconds) override;
    std::uint64_t TickCount() override;
};

// The installed clock (the system clock unless a test installed another).
Clock& CurrentClock();
// Installs a clock; nullptr restores the system clock. The caller keeps ownership.
void SetClock(Clock* clock);

inline DateTime Now() {
    return CurrentClock().Now();
}
inline void Sleep(unsigned milliseconds) {
    CurrentClock().Sleep(milliseconds);
}
inline std::uint64_t GetTickCount() {
    return CurrentClock().TickCount();
}

}  // namespace lmv::platform
