// The system clock and real pauses on POSIX.
#include <time.h>

#include <thread>

#include "platform/clock.h"

namespace lmv::platform {

DateTime SystemClock::Now() {
    timespec ts;
    // The milliseconds below come from the same reading, so the date and the fraction belong to
    // one instant.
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
    // The offset is in seconds east of UTC, and its sign is turned, so a zone one hour east gives
    // -60.
    return int(-local.tm_gmtoff / 60);
}

void SystemClock::Sleep(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t SystemClock::TickCount() {
    timespec ts;
    // Monotonic, so the count never steps back when the wall clock is set.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec / 1000000);
}

}  // namespace lmv::platform
