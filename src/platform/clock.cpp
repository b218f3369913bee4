// The system clock and real pauses, replaceable as a whole by tests.
#include "platform/clock.h"

#include <time.h>

#include <atomic>
#include <thread>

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

DateTime SystemClock::Now() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    return {
        local.tm_year + 1900, local.tm_mon + 1,         local.tm_mday, local.tm_hour, local.tm_min,
        local.tm_sec,         int(ts.tv_nsec / 1000000)};
}

int SystemClock::UtcBiasMinutes() {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return int(-local.tm_gmtoff / 60);
}

void SystemClock::Sleep(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t SystemClock::TickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec / 1000000);
}

Clock& CurrentClock() {
    Clock* c = installed.load();
    return c ? *c : systemClock;
}

void SetClock(Clock* clock) {
    installed.store(clock);
}

}  // namespace lmv::platform
