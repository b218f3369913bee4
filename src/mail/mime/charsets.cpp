// Character sets: names, code pages, byte-order marks, conversion and the choice of a
// character set for free text. Conversion goes through a pivot of Unicode code points:
// the system's converter where it has one and knows both names (glibc's iconv on Linux; none
// on Windows), the built-in decoders and tables otherwise.
#include "mail/mime/charsets.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "mail/mime/sysconv.h"
#include "platform/asciitext.h"
#include "platform/codepage.h"

namespace lmv::mail {

namespace {

using C = TCharsetCode;

// Rows come from the included table; a code may appear in more than one row, and CharsetName and
// CharsetFromName both scan the rows in order, so the first row that carries a code or a name
// wins.
constexpr TCharsetNameRow kCharsetNames[] = {
#include "mail/mime/charset_names.inc"
};
// Stops the build if the included name table changes length, which keeps it in step with the 113
// rows the header promises.
static_assert(std::size(kCharsetNames) == 113);

// Upper halves (0x80-0xFF) of the built-in single-byte tables of codes 1 to 24.
using UpperHalf = std::array<char16_t, 128>;
// Entry n-1 serves code n; TableOf never hands out the entry at the CP895 position, because that
// code is answered first.
constexpr std::array<UpperHalf, 24> kGeneratedTables = {{
#include "mail/mime/charset_tables.inc"
}};

// Kamenicky (code page 895), from its published definition: Czech and Slovak letters in
// 0x80-0xAF, the line-drawing, Greek and mathematical signs of code page 437 above.
constexpr UpperHalf kKamenicky = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D,  // 80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,  // 88
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA,  // 90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4,  // A0
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Position i holds 0x80+i, so byte 0xE9 decodes to U+00E9; this is the ISO-8859-1 mapping, and
// every code without a table of its own falls back to it.
constexpr UpperHalf MakeIdentity() {
    UpperHalf t{};
    for (int i = 0; i < 128; ++i) t[i] = static_cast<char16_t>(0x80 + i);
    return t;
}
constexpr UpperHalf kIdentity = MakeIdentity();

// CP895 is tested before the range check because its code, 23, lies inside 1-24. For example,
// CP1250 is code 13 and reads kGeneratedTables[12], while ISO_8859_1 (code 0) and every multi-byte
// code get the identity table.
const UpperHalf& TableOf(TCharsetCode code) {
    const int n = static_cast<int>(code);
    if (code == C::CP895) return kKamenicky;
    if (n >= 1 && n <= 24) return kGeneratedTables[n - 1];
    return kIdentity;
}

// Reverse lookup of one table: the first byte 0x80-0xFF mapping to a code point.
class ReverseTable {
public:
    // Builds the sorted list that EncodeBuiltin searches, holding one entry per defined byte of
    // the upper half.
    explicit ReverseTable(const UpperHalf& table) {
        for (int i = 0; i < 128; ++i) {
            // U+FFFD marks an undefined position; it is not a character the set holds.
            if (table[i] == 0xFFFD) continue;
            entries_.push_back({table[i], static_cast<unsigned char>(0x80 + i)});
        }
        // Stable, so that the first byte of a code point stays in front.
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.unit < b.unit; });
    }
    // Binary search over the list sorted by code point; when two bytes map to the same code point,
    // the lower byte is returned because the stable sort kept it first.
    std::optional<unsigned char> Find(char32_t unit) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), unit,
                                   [](const Entry& e, char32_t u) { return e.unit < u; });
        // A code point the set lacks gives nullopt, and EncodeBuiltin then writes "_" or drops it.
        if (it == entries_.end() || it->unit != unit) return std::nullopt;
        return it->byte;
    }

private:
    struct Entry {
        char32_t unit;
        unsigned char byte;
    };
    std::vector<Entry> entries_;
};

// Builds one reverse table per code on the first call; the function-local static makes this
// one-time build thread-safe. Codes without a table of their own get a reverse identity table.
const ReverseTable& ReverseOf(TCharsetCode code) {
    static const std::vector<ReverseTable> tables = [] {
        std::vector<ReverseTable> t;
        t.reserve(kCharsetCount);
        for (int n = 0; n < kCharsetCount; ++n) t.emplace_back(TableOf(static_cast<C>(n)));
        return t;
    }();
    // The code is used directly as the index, so it must be below kCharsetCount.
    return tables[static_cast<std::size_t>(code)];
}

// Read once per TranscodeText call with relaxed ordering; a change affects only conversions that
// start after it.
std::atomic<bool> gBuiltinOnly{false};

enum class Form { SingleByte, Ucs2, Ucs4, Utf8, Utf7, Utf7Mod };

// Any code not listed, including UTF_16, UTF_32 and the multi-byte sets, takes the single-byte
// path and is mapped byte by byte through its table.
Form FormOf(TCharsetCode code) {
    switch (code) {
        case C::UCS_2:
        case C::UCS_2LE:
            return Form::Ucs2;
        case C::UCS_4:
        case C::UCS_4LE:
            return Form::Ucs4;
        case C::UTF_8:
            return Form::Utf8;
        case C::UTF_7:
            return Form::Utf7;
        case C::UTF_7mod:
            return Form::Utf7Mod;
        default:
            return Form::SingleByte;
    }
}

bool IsLittleEndian(TCharsetCode code) {
    return code == C::UCS_2LE || code == C::UCS_4LE;
}

// ---- built-in decoders into the pivot ------------------------------------------------------

// A source read in larger units drops U+FEFF; U+FFFE is dropped too and flips the byte
// order of the rest of a two- or four-byte source.
bool TakeMarks(char32_t cp, bool& littleEndian) {
    if (cp == 0xFEFF) return true;
    if (cp == 0xFFFE) {
        littleEndian = !littleEndian;
        return true;
    }
    return false;
}

// Accepts lead bytes for sequences of up to six bytes and does not reject overlong forms. A
// sequence cut short by a non-continuation byte or by the end of input emits the bits gathered so
// far. For example, C3 A9 gives cp = 0x03, then (0x03 << 6) | 0x29 = U+00E9.
void DecodeUtf8(std::string_view in, std::u32string& out) {
    // UTF-8 has no byte order, so a U+FFFE only flips this throwaway flag.
    bool unused = false;
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char lead = static_cast<unsigned char>(in[i++]);
        char32_t cp;
        int more;
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        } else if (lead >= 0xC0 && lead < 0xE0) {
            cp = lead & 0x1F, more = 1;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            cp = lead & 0x0F, more = 2;
        } else if (lead >= 0xF0 && lead < 0xF8) {
            cp = lead & 0x07, more = 3;
        } else if (lead >= 0xF8 && lead < 0xFC) {
            cp = lead & 0x03, more = 4;
        } else if (lead >= 0xFC && lead < 0xFE) {
            cp = lead & 0x01, more = 5;
        } else {
            // A stray continuation byte or 0xFE/0xFF starts no character.
            out.push_back(0xFFFD);
            continue;
        }
        while (more > 0 && i < in.size() && (static_cast<unsigned char>(in[i]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<unsigned char>(in[i++]) & 0x3F);
            --more;
        }
        // A decoded U+FEFF or U+FFFE is dropped instead of being emitted.
        if (!TakeMarks(cp, unused)) out.push_back(cp);
    }
}

// Up to width-1 trailing bytes that do not fill a whole unit are ignored. littleEndian is a local
// copy, so a U+FFFE flips the order only for the rest of this call. For example, with width 2,
// bytes 41 00 read as 0x0041 little-endian and as 0x4100 big-endian.
void DecodeUnits(std::string_view in, int width, bool littleEndian, std::u32string& out) {
    for (std::size_t i = 0; i + width <= in.size(); i += width) {
        char32_t cp = 0;
        for (int k = 0; k < width; ++k) {
            // Little-endian reads the unit's bytes from last to first, so the most significant
            // byte is shifted in first either way.
            const int index = littleEndian ? width - 1 - k : k;
            cp = (cp << 8) | static_cast<unsigned char>(in[i + index]);
        }
        if (!TakeMarks(cp, littleEndian)) out.push_back(cp);
    }
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The modified form uses "," for value 63 in place of "/"; any byte outside the alphabet gives -1,
// which ends a base64 run.
int Base64Value(unsigned char c, bool modified) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == (modified ? ',' : '/')) return 63;
    return -1;
}

// Appends a UTF-16 unit, joining surrogate pairs into one code point.
void PushUtf16(char16_t unit, char16_t& pendingHigh, std::u32string& out) {
    bool unused = false;
    if (unit >= 0xD800 && unit < 0xDC00) {
        if (pendingHigh) out.push_back(pendingHigh);
        pendingHigh = unit;
        return;
    }
    char32_t cp = unit;
    if (unit >= 0xDC00 && unit < 0xE000 && pendingHigh) {
        cp = 0x10000 + ((char32_t{pendingHigh} - 0xD800) << 10) + (unit - 0xDC00);
        pendingHigh = 0;
    } else if (pendingHigh) {
        out.push_back(pendingHigh);
        pendingHigh = 0;
    }
    if (!TakeMarks(cp, unused)) out.push_back(cp);
}

// UTF-7 (RFC 2152) and, with `modified`, the modified form of RFC 3501.
void DecodeUtf7(std::string_view in, bool modified, std::u32string& out) {
    const char shift = modified ? '&' : '+';
    char16_t pendingHigh = 0;
    for (std::size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i++]);
        // Direct bytes go through PushUtf16 while a high surrogate is pending so that the lone
        // surrogate is emitted ahead of them.
        if (c != shift) {
            if (pendingHigh)
                PushUtf16(c, pendingHigh, out);
            else
                out.push_back(c);
            continue;
        }
        // "+-" (or "&-" in the modified form) stands for the shift character itself.
        if (i < in.size() && in[i] == '-') {
            out.push_back(static_cast<unsigned char>(shift));
            ++i;
            continue;
        }
        // Only the low count bits matter; older bits are shifted out of the 32-bit word. For
        // example, "+AGE-" gives A=0, G=6 (12 bits), then E=4 makes 18 bits, and (0x184 >> 2) &
        // 0xFFFF = U+0061 "a". Fewer than 16 leftover bits at the end of a run are discarded as
        // padding.
        std::uint32_t bits = 0;
        int count = 0;
        while (i < in.size()) {
            const int v = Base64Value(static_cast<unsigned char>(in[i]), modified);
            // The byte that ends the run is not consumed here, so the outer loop reads it as a
            // direct character unless it is the "-" skipped below.
            if (v < 0) break;
            ++i;
            bits = (bits << 6) | static_cast<std::uint32_t>(v);
            count += 6;
            if (count >= 16) {
                count -= 16;
                PushUtf16(static_cast<char16_t>((bits >> count) & 0xFFFF), pendingHigh, out);
            }
        }
        if (i < in.size() && in[i] == '-') ++i;  // the explicit end of the base64 run
    }
    // A high surrogate still pending at the end of the input is emitted unpaired.
    if (pendingHigh) out.push_back(pendingHigh);
}

std::u32string DecodeBuiltin(std::string_view in, TCharsetCode code) {
    std::u32string out;
    out.reserve(in.size());
    switch (FormOf(code)) {
        case Form::Utf8:
            DecodeUtf8(in, out);
            break;
        case Form::Ucs2:
            DecodeUnits(in, 2, IsLittleEndian(code), out);
            break;
        case Form::Ucs4:
            DecodeUnits(in, 4, IsLittleEndian(code), out);
            break;
        case Form::Utf7:
            DecodeUtf7(in, false, out);
            break;
        case Form::Utf7Mod:
            DecodeUtf7(in, true, out);
            break;
        case Form::SingleByte: {
            const UpperHalf& table = TableOf(code);
            // Bytes below 0x80 pass through as ASCII. Upper bytes come from the table, so
            // positions marked U+FFFD arrive in the pivot as U+FFFD.
            for (unsigned char b : in) out.push_back(b < 0x80 ? char32_t{b} : table[b - 0x80]);
            break;
        }
    }
    return out;
}

// ---- built-in encoders from the pivot ------------------------------------------------------

void AppendUnit(char32_t cp, int width, bool littleEndian, std::string& out) {
    for (int k = 0; k < width; ++k) {
        const int shift = littleEndian ? 8 * k : 8 * (width - 1 - k);
        out.push_back(static_cast<char>((cp >> shift) & 0xFF));
    }
}

// Characters written as themselves in UTF-7: the directly encoded set of RFC 2152 and the
// four white-space characters. The optional set goes into base64, which is the safer choice.
bool Utf7Direct(char32_t cp) {
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'))
        return true;
    return cp == '\'' || cp == '(' || cp == ')' || cp == ',' || cp == '-' || cp == '.' ||
           cp == '/' || cp == ':' || cp == '?' || cp == ' ' || cp == '\t' || cp == '\r' ||
           cp == '\n';
}

// Keeps a bit accumulator open across consecutive non-direct characters, so one base64 run carries
// all of them. For example, "é" (U+00E9) emits "+", then the 6-bit groups 0 and 14 ("AO"), and
// close pads the last 4 bits 1001 to 100100 = 36 ("k"), giving "+AOk-" at the end of the text.
void EncodeUtf7(const std::u32string& in, bool modified, std::string& out) {
    const char shift = modified ? '&' : '+';
    bool inBase64 = false;
    std::uint32_t bits = 0;
    int count = 0;
    // Masks to 6 bits, so callers may pass the accumulator shifted without clearing its higher
    // bits.
    auto put6 = [&](unsigned v) {
        const char c = kBase64[v & 63];
        out.push_back(modified && c == '/' ? ',' : c);
    };
    // Emits every complete 6-bit group; fewer than 6 bits stay in bits for the next unit or for
    // close.
    auto putUnit = [&](char16_t u) {
        bits = (bits << 16) | u;
        count += 16;
        while (count >= 6) {
            count -= 6;
            put6(bits >> count);
        }
    };
    // next == 0 marks the end of the input, so a final run always gets its "-".
    auto close = [&](char32_t next) {
        if (count > 0) put6(bits << (6 - count));
        bits = 0;
        count = 0;
        // The terminator is needed when the next character could be read as base64 or is
        // "-" itself; the modified form always writes it.
        if (modified || next == '-' || Base64Value(static_cast<unsigned char>(next), false) >= 0 ||
            next == 0)
            out.push_back('-');
        inBase64 = false;
    };
    for (char32_t cp : in) {
        // The modified form writes printable ASCII directly except "&"; the standard form writes
        // only the set Utf7Direct accepts.
        const bool direct = modified ? (cp >= 0x20 && cp <= 0x7E && cp != '&') : Utf7Direct(cp);
        if (direct) {
            if (inBase64) close(cp);
            out.push_back(static_cast<char>(cp));
            continue;
        }
        // The shift character closes any open run and is written as "+-" or "&-", the pair
        // DecodeUtf7 reads back as the character.
        if (cp == static_cast<char32_t>(shift)) {
            if (inBase64) close(cp);
            out.push_back(shift);
            out.push_back('-');
            continue;
        }
        if (!inBase64) {
            out.push_back(shift);
            inBase64 = true;
        }
        // Code points beyond the basic plane become a surrogate pair. For example, U+1F600 gives
        // D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            putUnit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            putUnit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            putUnit(static_cast<char16_t>(cp));
        }
    }
    if (inBase64) close(0);
}

// Reserves one byte per code point, which is exact for ASCII and single-byte output. The UCS-2 and
// single-byte paths drop characters they cannot hold unless substitute is set.
std::string EncodeBuiltin(const std::u32string& in, TCharsetCode code, bool substitute) {
    std::string out;
    out.reserve(in.size());
    switch (FormOf(code)) {
        case Form::Utf8:
            for (char32_t cp : in) platform::AppendUtf8(out, cp);
            break;
        case Form::Ucs4:
            for (char32_t cp : in) AppendUnit(cp, 4, IsLittleEndian(code), out);
            break;
        case Form::Ucs2:
            for (char32_t cp : in) {
                // Code points above 0xFFFF get no surrogate pair here; they become a two-byte "_"
                // or vanish.
                if (cp <= 0xFFFF)
                    AppendUnit(cp, 2, IsLittleEndian(code), out);
                else if (substitute)
                    AppendUnit('_', 2, IsLittleEndian(code), out);
            }
            break;
        case Form::Utf7:
            EncodeUtf7(in, false, out);
            break;
        case Form::Utf7Mod:
            EncodeUtf7(in, true, out);
            break;
        case Form::SingleByte: {
            // U+FFFD is never found, because the reverse tables skip it, so an undefined source
            // byte becomes "_" or is dropped.
            const ReverseTable& reverse = ReverseOf(code);
            for (char32_t cp : in) {
                if (cp < 0x80) {
                    out.push_back(static_cast<char>(cp));
                } else if (auto b = reverse.Find(cp)) {
                    out.push_back(static_cast<char>(*b));
                } else if (substitute) {
                    out.push_back('_');
                }
            }
            break;
        }
    }
    return out;
}

// The pivot is UCS-4 big-endian: four bytes per code point, so that characters beyond the
// basic plane survive the trip.
constexpr const char* kPivotName = "UCS-4BE";

// Reads big-endian groups of four bytes; up to three trailing bytes that do not fill a group are
// ignored.
std::u32string PivotFromBytes(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size() / 4);
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        out.push_back((char32_t{static_cast<unsigned char>(bytes[i])} << 24) |
                      (char32_t{static_cast<unsigned char>(bytes[i + 1])} << 16) |
                      (char32_t{static_cast<unsigned char>(bytes[i + 2])} << 8) |
                      char32_t{static_cast<unsigned char>(bytes[i + 3])});
    }
    return out;
}

// The inverse of PivotFromBytes; it feeds the system converter, which is told the input is
// kPivotName.
std::string PivotToBytes(const std::u32string& pivot) {
    std::string out;
    out.reserve(pivot.size() * 4);
    for (char32_t cp : pivot) AppendUnit(cp, 4, false, out);
    return out;
}

}  // namespace

std::span<const TCharsetNameRow> CharsetNames() {
    return kCharsetNames;
}

// Built on first use as a function-local static and shared by every caller.
const TCharsetSet& WordCharsets() {
    static const TCharsetSet set{C::ISO_8859_1,  C::ISO_8859_2,  C::ISO_8859_3, C::ISO_8859_4,
                                 C::ISO_8859_5,  C::ISO_8859_6,  C::ISO_8859_7, C::ISO_8859_8,
                                 C::ISO_8859_9,  C::ISO_8859_10, C::KOI8_R,     C::KOI8_U,
                                 C::ISO_2022_JP, C::GB2312,      C::EUC_TW,     C::EUC_KR};
    return set;
}

// Takes the text before the first space of the row's names; npos from find makes substr return the
// whole string when the row holds a single name.
std::string CharsetName(TCharsetCode code) {
    if (code == C::CP895) return "CP-895";
    if (code == C::UTF_7mod) return "mUTF-7";
    for (const auto& row : kCharsetNames) {
        if (row.Charset != code) continue;
        const std::string_view names = row.CharName;
        return std::string(names.substr(0, names.find(' ')));
    }
    return "ISO-8859-1";
}

// The name is upper-cased first because the table stores upper-case names. Any name containing
// "KAMENICKY" or "895" anywhere maps to CP895 before the table is searched. Each space-separated
// name must then match exactly, and rows are tried in order.
TCharsetCode CharsetFromName(std::string_view name) {
    const std::string upper = platform::AsciiUpper(name);
    if (upper.find("KAMENICKY") != std::string::npos || upper.find("895") != std::string::npos)
        return C::CP895;
    if (upper.find("MUTF-7") != std::string::npos) return C::UTF_7mod;
    for (const auto& row : kCharsetNames) {
        std::string_view names = row.CharName;
        while (!names.empty()) {
            const std::size_t space = names.find(' ');
            // substr with npos takes the rest of the string, so the last name of a row is compared
            // too.
            if (names.substr(0, space) == upper) return row.Charset;
            if (space == std::string_view::npos) break;
            names.remove_prefix(space + 1);
        }
    }
    return C::ISO_8859_1;
}

// Several code pages share one code. Pages the switch does not list fall to CP1252, as does
// anything the system reports that is not listed.
TCharsetCode CharsetFromCodePage(std::uint32_t codePage) {
    switch (codePage) {
        case 0:
        case 1200:
            return C::UCS_2LE;
        case 437:
        case 850:
        case 20127:
        case 28591:
            return C::ISO_8859_1;
        case 708:
        case 28596:
            return C::ISO_8859_6;
        case 737:
            return C::CP737;
        case 775:
            return C::CP775;
        case 852:
            return C::CP852;
        case 855:
            return C::CP855;
        case 857:
            return C::CP857;
        case 858:
            return C::CP858;
        case 860:
            return C::CP860;
        case 861:
            return C::CP861;
        case 862:
            return C::CP862;
        case 863:
            return C::CP863;
        case 864:
            return C::CP864;
        case 865:
            return C::CP865;
        case 866:
            return C::CP866;
        case 869:
            return C::CP869;
        case 874:
        case 28605:
            return C::ISO_8859_15;
        case 895:
            return C::CP895;
        case 932:
            return C::CP932;
        case 936:
            return C::CP936;
        case 949:
            return C::CP949;
        case 950:
            return C::CP950;
        case 1201:
            return C::UCS_2;
        case 1250:
            return C::CP1250;
        case 1251:
            return C::CP1251;
        case 1253:
            return C::CP1253;
        case 1254:
            return C::CP1254;
        case 1255:
            return C::CP1255;
        case 1256:
            return C::CP1256;
        case 1257:
            return C::CP1257;
        case 1258:
            return C::CP1258;
        case 1361:
            return C::CP1361;
        case 10000:
            return C::MAC;
        case 10004:
            return C::MACAR;
        case 10005:
            return C::MACHEB;
        case 10006:
            return C::MACGR;
        case 10007:
            return C::MACCYR;
        case 10010:
            return C::MACRO;
        case 10017:
            return C::MACUK;
        case 10021:
            return C::MACTH;
        case 10029:
            return C::MACCE;
        case 10079:
            return C::MACICE;
        case 10081:
            return C::MACTU;
        case 10082:
            return C::MACCRO;
        case 12000:
            return C::UCS_4LE;
        case 12001:
            return C::UCS_4;
        case 20866:
            return C::KOI8_R;
        case 20932:
            return C::JIS_X0208;
        case 20936:
        case 51936:
            return C::GB2312;
        case 21866:
            return C::KOI8_U;
        case 28592:
            return C::ISO_8859_2;
        case 28593:
            return C::ISO_8859_3;
        case 28594:
            return C::ISO_8859_4;
        case 28595:
            return C::ISO_8859_5;
        case 28597:
            return C::ISO_8859_7;
        case 28598:
        case 38598:
            return C::ISO_8859_8;
        case 28599:
            return C::ISO_8859_9;
        case 50220:
            return C::ISO_2022_JP;
        case 50221:
            return C::ISO_2022_JP1;
        case 50222:
            return C::ISO_2022_JP2;
        case 50225:
            return C::ISO_2022_KR;
        case 50227:
            return C::ISO_2022_CN;
        case 50229:
            return C::ISO_2022_CNE;
        case 51932:
            return C::EUC_JP;
        case 51949:
            return C::EUC_KR;
        case 52936:
            return C::HZ;
        case 54936:
            return C::GB18030;
        case 65000:
            return C::UTF_7;
        case 65001:
            return C::UTF_8;
        default:
            return C::CP1252;
    }
}

TCharsetCode SystemCharset() {
    return CharsetFromCodePage(platform::GetACP());
}

// Only the five Unicode forms listed here get a mark; every other code returns an empty string.
std::string ByteOrderMark(TCharsetCode code) {
    switch (code) {
        case C::UCS_2:
            return "\xFE\xFF";
        case C::UCS_4:
            // The length is given explicitly because the mark begins with NUL bytes, and
            // constructing from the bare literal would stop at the first NUL and give an empty
            // string.
            return std::string("\x00\x00\xFE\xFF", 4);
        case C::UTF_8:
            return "\xEF\xBB\xBF";
        case C::UCS_2LE:
            return "\xFF\xFE";
        case C::UCS_4LE:
            return std::string("\xFF\xFE\x00\x00", 4);
        default:
            return {};
    }
}

// Runs in two stages through the pivot: decode the source, then encode into the target. Each stage
// tries the system converter first when allowed and falls back to the built-in code when
// SystemConvert returns nothing.
std::string TranscodeText(std::string_view value, TCharsetCode from, TCharsetCode to,
                          bool substitute) {
    // Equal codes return the input as it is, with no validation and no mark removal.
    if (from == to) return std::string(value);
    const bool library = !gBuiltinOnly.load(std::memory_order_relaxed);

    std::u32string pivot;
    std::optional<std::string> pivotBytes;
    if (library)
        pivotBytes =
            SystemConvert(CharsetName(from), std::string(kPivotName) + "//IGNORE", value, 1);
    // The built-in decoder is used when the library is off or the system conversion fails.
    pivot = pivotBytes ? PivotFromBytes(*pivotBytes) : DecodeBuiltin(value, from);

    if (library) {
        // Works on a copy so that the built-in fallback below encodes the pivot without the added
        // "-".
        std::u32string units = pivot;
        // A final "-" closes a pending base64 run of UTF-7; its own byte is removed after.
        if (to == C::UTF_7) units.push_back('-');
        const std::string target =
            CharsetName(to) + (substitute ? "//IGNORE//TRANSLIT" : "//IGNORE");
        if (auto out = SystemConvert(kPivotName, target, PivotToBytes(units), 4)) {
            // Removes the last byte, on the assumption that the converter wrote the added "-"
            // there.
            if (to == C::UTF_7 && !out->empty()) out->pop_back();
            return *out;
        }
    }
    // Reached when the library is off or the system encoder fails, so the built-in encoder always
    // produces some output.
    return EncodeBuiltin(pivot, to, substitute);
}

// Round-trips a sample through each candidate with substitute off, so characters the candidate
// cannot hold are dropped and shorten the result. An exact match returns at once. Otherwise the
// longest result wins, and ties keep the earlier code because of the strict comparison. An empty
// sample matches the first candidate in code order. A set with no candidates, or one whose results
// are all empty, leaves ISO_8859_1.
TCharsetCode ChooseWordCharset(std::string_view value, TCharsetCode from,
                               const TCharsetSet& candidates) {
    // Only the first 1024 bytes are tested, which bounds the cost of trying up to kCharsetCount
    // candidates.
    const std::string_view sample = value.substr(0, 1024);
    TCharsetCode result = C::ISO_8859_1;
    std::size_t best = 0;
    for (int n = 0; n < kCharsetCount; ++n) {
        const auto code = static_cast<TCharsetCode>(n);
        if (!candidates.Contains(code)) continue;
        const std::string there = TranscodeText(sample, from, code, false);
        const std::string back = TranscodeText(there, code, from, false);
        if (back == sample) return code;
        if (back.size() > best) {
            result = code;
            best = back.size();
        }
    }
    return result;
}

// Relaxed ordering is enough because TranscodeText reads the flag once per call and nothing else
// depends on it.
void SetBuiltinConversionOnly(bool on) {
    gBuiltinOnly.store(on, std::memory_order_relaxed);
}

}  // namespace lmv::mail
