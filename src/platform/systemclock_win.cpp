// The system clock and real pauses on Windows: local time from GetLocalTime, the bias from the
// time-zone settings, pauses with Sleep, ticks from GetTickCount64.
#include "platform/clock.h"
#include "platform/winapi.h"

namespace lmv::platform {

DateTime SystemClock::Now() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

int SystemClock::UtcBiasMinutes() {
    TIME_ZONE_INFORMATION zone;
    switch (GetTimeZoneInformation(&zone)) {
        case TIME_ZONE_ID_DAYLIGHT:
            return int(zone.Bias + zone.DaylightBias);
        case TIME_ZONE_ID_STANDARD:
            return int(zone.Bias + zone.StandardBias);
        case TIME_ZONE_ID_INVALID:
            return 0;
        default:
            return int(zone.Bias);
    }
}

void SystemClock::Sleep(unsigned milliseconds) {
    ::Sleep(milliseconds);
}

std::uint64_t SystemClock::TickCount() {
    return ::GetTickCount64();
}

}  // namespace lmv::platform
