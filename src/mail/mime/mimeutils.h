// Helpers of message composition: the file-extension table of media types, message dates
// and the local zone offset, multipart boundaries and the millisecond tick behind them, and
// the position search used for folding and cutting lines.
//
// None of these reports an error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace lmv::mail {

struct TMimeTypeRow {
    const char* Key;  // upper-case extension without dot
    const char* Primary;
    const char* Secondary;
};

// The 26 rows of the extension table, as written in content types.
std::span<const TMimeTypeRow> MimeTypes();

// "Tue, 5 Feb 2024 09:03:07 -0300": English names whatever the platform's language, with
// the zone offset of the moment of the call.
std::string MailDate(const platform::DateTime& time);

// The current offset of local time from UTC as "+hhmm" / "-hhmm" ("+" for zero).
std::string ZoneOffsetText();

// The platform's millisecond tick, modulo 2^32.
std::uint32_t TickMilliseconds();

// new - old modulo 2^32 (0 for equal values): safe across the tick's wrap.
std::uint32_t TickDistance(std::uint32_t oldTick, std::uint32_t newTick);

// A fresh boundary: tick and random number as eight upper-case hexadecimal digits each, then
// "_Lumetra_boundary". Waits (1 ms at a time) until the tick moves on, so two boundaries made
// one after the other differ in their first eight characters.
std::string NewBoundary();

// The largest 1-based position at which `text` holds `sub` wholly within its first `limit`
// characters; 0 when there is none.
std::size_t LastPosWithin(std::string_view sub, std::string_view text, std::size_t limit);

}  // namespace lmv::mail
