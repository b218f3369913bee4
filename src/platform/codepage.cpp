// Windows-1252 <-> UTF-8 without iconv (the table is small and the conversion sits on the path
// of every job file read), and UTF-8 <-> UTF-16. The system's ANSI code page is chosen in
// ansicodepage.cpp (ansicodepage_win.cpp on Windows).
#include "platform/codepage.h"

#include <array>

namespace lmv::platform {
namespace {

// 0x80..0x9F of Windows-1252; unassigned bytes keep their C1 control code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80..0x9F use the table; every other byte is its own code point (0xE9 gives U+00E9).
char32_t DecodeCp1252(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
    return b;
}

// ASCII and 0xA0..0xFF map straight back; the rest is found by a linear search of the table, so
// U+20AC gives 0x80 and U+0081 round-trips to 0x81; -1 means no byte.
int EncodeCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
    for (std::size_t k = 0; k < kHigh.size(); ++k)
        if (kHigh[k] == cp) return int(0x80 + k);
    return -1;
}

// Decodes one UTF-8 sequence at s[pos]; returns U+FFFD-less failure as -1 and advances by one.
long NextUtf8(std::string_view s, std::size_t& pos) {
    unsigned char c = s[pos];
    if (c < 0x80) return ++pos, c;
    // The lead byte sets the length: 0xC2..0xDF two bytes, 0xE0..0xEF three, 0xF0..0xF4 four;
    // 0x80..0xC1 (continuation bytes and two-byte overlong leads) give 0 and fail.
    int len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // On failure only one byte is consumed, so the next byte is retried as a lead; callers emit
    // one substitute per bad byte.
    if (len == 0 || pos + len > s.size()) return ++pos, -1;
    // The lead's payload mask is 0x1F, 0x0F or 0x07. Example: C3 A9 gives 0x03, then (0x03 << 6) |
    // 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) {
        unsigned char cc = s[pos + k];
        if ((cc & 0xC0) != 0x80) return ++pos, -1;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong three- and four-byte forms, values past U+10FFFF and surrogates are rejected.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return ++pos, -1;
    pos += len;
    return long(cp);
}

}  // namespace

// Example: U+20AC gives E2 82 AC (0xE0 | 0x2, 0x80 | 0x02, 0x80 | 0x2C).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | ((cp >> 18) & 0x07));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string Cp1252ToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() + ansi.size() / 8);
    for (unsigned char b : ansi) AppendUtf8(out, DecodeCp1252(b));
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8) {
    std::string out;
    // Each NextUtf8 call consumes at least one byte and yields one output byte, so the output
    // never exceeds the input.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        long cp = NextUtf8(utf8, pos);
        int b = cp < 0 ? -1 : EncodeCp1252(char32_t(cp));
        out += b < 0 ? '?' : char(b);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const long cp = NextUtf8(utf8, pos);
        if (cp < 0) {
            out += u'\uFFFD';
        } else if (cp >= 0x10000) {
            // Example: U+1F600 leaves 0xF600, giving the pair D83D DE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view u) {
    std::string out;
    out.reserve(u.size());
    for (std::size_t k = 0; k < u.size(); ++k) {
        char32_t c = u[k];
        // Only a high surrogate directly followed by a low one forms a pair; D83D DE00 rebuilds
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < u.size() && u[k + 1] >= 0xDC00 &&
            u[k + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u[k + 1] - 0xDC00);
            ++k;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace lmv::platform
