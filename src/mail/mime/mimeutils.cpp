// Helpers of message composition: media types, dates, boundaries, position search.
#include "mail/mime/mimeutils.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace lmv::mail {

namespace {

constexpr TMimeTypeRow kMimeTypes[] = {
    {"AU", "audio", "basic"},
    {"AVI", "video", "x-msvideo"},
    {"BMP", "image", "BMP"},
    {"DOC", "application", "MSWord"},
    {"EPS", "application", "Postscript"},
    {"GIF", "image", "GIF"},
    {"JPEG", "image", "JPEG"},
    {"JPG", "image", "JPEG"},
    {"MID", "audio", "midi"},
    {"MOV", "video", "quicktime"},
    {"MPEG", "video", "MPEG"},
    {"MPG", "video", "MPEG"},
    {"MP2", "audio", "mpeg"},
    {"MP3", "audio", "mpeg"},
    {"PDF", "application", "PDF"},
    {"PNG", "image", "PNG"},
    {"PS", "application", "Postscript"},
    {"QT", "video", "quicktime"},
    {"RA", "audio", "x-realaudio"},
    {"RTF", "application", "RTF"},
    {"SND", "audio", "basic"},
    {"TIF", "image", "TIFF"},
    {"TIFF", "image", "TIFF"},
    {"WAV", "audio", "x-wav"},
    {"WPD", "application", "Wordperfect5.1"},
    {"ZIP", "application", "ZIP"},
};
// The header promises 26 rows, and this check fails the build if the table and that count drift
// apart.
static_assert(std::size(kMimeTypes) == 26);

// Day of the week (0 = Sunday) of a date of the proleptic Gregorian calendar.
int DayOfWeek(int year, int month, int day) {
    // 1970-01-01 was a Thursday.
    const std::int64_t days = platform::DaysFromCivil(year, month, day);
    // days % 7 lies in -6..6 for dates before 1970, and adding 11 keeps the sum non-negative. The
    // 11 is 7 plus the 4 of Thursday, so day 0 (1970-01-01) gives 4.
    return static_cast<int>(((days % 7) + 11) % 7);
}

}  // namespace

std::span<const TMimeTypeRow> MimeTypes() {
    return kMimeTypes;
}

std::string MailDate(const platform::DateTime& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // A month outside 1..12 is printed as January, which keeps both kMonths and DayOfWeek in
    // range.
    const int month = (t.month >= 1 && t.month <= 12) ? t.month : 1;
    char text[96];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %s",
                  kDays[DayOfWeek(t.year, month, t.day)], t.day, kMonths[month - 1], t.year, t.hour,
                  t.minute, t.second, ZoneOffsetText().c_str());
    return text;
}

std::string ZoneOffsetText() {
    // The bias is what local time needs to become UTC: UTC-3 has a bias of +180.
    const int offset = -platform::CurrentClock().UtcBiasMinutes();
    const int magnitude = std::abs(offset);
    char text[16];
    std::snprintf(text, sizeof text, "%c%.2d%.2d", offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    return text;
}

std::uint32_t TickMilliseconds() {
    return static_cast<std::uint32_t>(platform::GetTickCount() & 0xFFFFFFFFu);
}

std::uint32_t TickDistance(std::uint32_t oldTick, std::uint32_t newTick) {
    // This works across the wrap: old 0xFFFFFFF0 and new 0x10 give 0x20, which is 32.
    return newTick - oldTick;  // unsigned arithmetic wraps modulo 2^32
}

std::string NewBoundary() {
    const std::uint32_t entry = TickMilliseconds();
    std::uint32_t tick = entry;
    // The loop waits until the tick leaves its value on entry, so two boundaries in a row carry
    // different tick fields.
    while (tick == entry) {
        platform::Sleep(1);
        tick = TickMilliseconds();
    }
    // One generator per thread, seeded once from the system's entropy source.
    thread_local std::mt19937 generator{std::random_device{}()};
    // The drawn number stays below 2^31, so it always fits the eight hex digits. The whole
    // boundary is 34 characters, which fits the 40-byte buffer.
    std::uniform_int_distribution<std::uint32_t> draw(0, 2147483646u);
    char text[40];
    std::snprintf(text, sizeof text, "%08X_%08X_Lumetra_boundary", tick, draw(generator));
    return text;
}

std::size_t LastPosWithin(std::string_view sub, std::string_view text, std::size_t limit) {
    // An empty `sub`, or one longer than `limit`, yields 0 without searching.
    if (sub.empty() || sub.size() > limit) return 0;
    const std::string_view window = text.substr(0, limit);
    const std::size_t at = window.rfind(sub);
    // The match is converted to 1-based so that 0 can mean none. For example, sub "ab", text
    // "xabab" and limit 4 search "xaba" and return 2.
    return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace lmv::mail
