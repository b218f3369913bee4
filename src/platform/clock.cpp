// The clock seam and the date arithmetic every build shares; the system clock itself is in
// systemclock.cpp (systemclock_win.cpp on Windows).
#include "platform/clock.h"

#include <atomic>

namespace lmv::platform {
namespace {

SystemClock systemClock;
std::atomic<Clock*> installed{nullptr};

}  // namespace

// After H. Hinnant's days_from_civil.
std::int64_t DaysFromCivil(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::int32_t DateTime::DayNumber() const {
    // 1899-12-30 is day 0; 1970-01-01 is day 25569.
    return std::int32_t(DaysFromCivil(year, month, day) + 25569);
}

Clock& CurrentClock() {
    Clock* c = installed.load();
    return c ? *c : systemClock;
}

void SetClock(Clock* clock) {
    installed.store(clock);
}

}  // namespace lmv::platform
