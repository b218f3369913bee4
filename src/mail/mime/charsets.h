// Character sets of the mail subsystem: the charset codes with their MIME names, the mapping
// from the platform's code page, conversion of 8-bit text between character sets (glibc's
// iconv first, built-in decoders and tables as the fallback), byte-order marks, and the
// choice of a character set that can carry a given text.
//
// Nothing here reports an error: unknown names map to ISO_8859_1, characters a target cannot
// hold become "_" or vanish, malformed input yields what the decoding rules produce.
// Every function is safe to call from any thread.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace lmv::mail {

// The character-set codes. Their order is the search order of ChooseWordCharset.
enum class TCharsetCode : std::uint8_t {
    ISO_8859_1,
    ISO_8859_2,
    ISO_8859_3,
    ISO_8859_4,
    ISO_8859_5,
    ISO_8859_6,
    ISO_8859_7,
    ISO_8859_8,
    ISO_8859_9,
    ISO_8859_10,
    ISO_8859_13,
    ISO_8859_14,
    ISO_8859_15,
    CP1250,
    CP1251,
    CP1252,
    CP1253,
    CP1254,
    CP1255,
    CP1256,
    CP1257,
    CP1258,
    KOI8_R,
    CP895,
    CP852,
    UCS_2,
    UCS_4,
    UTF_8,
    UTF_7,
    UTF_7mod,
    UCS_2LE,
    UCS_4LE,
    UTF_16,
    UTF_16LE,
    UTF_32,
    UTF_32LE,
    C99,
    JAVA,
    ISO_8859_16,
    KOI8_U,
    KOI8_RU,
    CP862,
    CP866,
    MAC,
    MACCE,
    MACICE,
    MACCRO,
    MACRO,
    MACCYR,
    MACUK,
    MACGR,
    MACTU,
    MACHEB,
    MACAR,
    MACTH,
    ROMAN8,
    NEXTSTEP,
    ARMASCII,
    GEORGIAN_AC,
    GEORGIAN_PS,
    KOI8_T,
    MULELAO,
    CP1133,
    TIS620,
    CP874,
    VISCII,
    TCVN,
    ISO_IR_14,
    JIS_X0201,
    JIS_X0208,
    JIS_X0212,
    GB1988_80,
    GB2312_80,
    ISO_IR_165,
    ISO_IR_149,
    EUC_JP,
    SHIFT_JIS,
    CP932,
    ISO_2022_JP,
    ISO_2022_JP1,
    ISO_2022_JP2,
    GB2312,
    CP936,
    GB18030,
    ISO_2022_CN,
    ISO_2022_CNE,
    HZ,
    EUC_TW,
    BIG5,
    CP950,
    BIG5_HKSCS,
    EUC_KR,
    CP949,
    CP1361,
    ISO_2022_KR,
    CP737,
    CP775,
    CP853,
    CP855,
    CP857,
    CP858,
    CP860,
    CP861,
    CP863,
    CP864,
    CP865,
    CP869,
    CP1125
};

inline constexpr int kCharsetCount = 108;

// A set of charset codes.
class TCharsetSet {
public:
    TCharsetSet() = default;
    TCharsetSet(std::initializer_list<TCharsetCode> codes) {
        for (auto c : codes) Add(c);
    }
    void Add(TCharsetCode c) { bits_.set(static_cast<std::size_t>(c)); }
    bool Contains(TCharsetCode c) const { return bits_.test(static_cast<std::size_t>(c)); }

private:
    std::bitset<kCharsetCount> bits_;
};

// One row of the name table: a code and its upper-case names separated by single spaces,
// the preferred MIME name first.
struct TCharsetNameRow {
    TCharsetCode Charset;
    const char* CharName;
};

// The 113 rows of the name table, in their order.
std::span<const TCharsetNameRow> CharsetNames();

// The sixteen candidates for encoded words and for parts built from free text.
const TCharsetSet& WordCharsets();

// Preferred MIME name: "CP-895" for CP895, "mUTF-7" for UTF_7mod, otherwise the first name of
// the first row carrying the code ("ISO-8859-1" when none does).
std::string CharsetName(TCharsetCode code);

// Code of a name, without regard to letter case; ISO_8859_1 for names no row knows.
TCharsetCode CharsetFromName(std::string_view name);

// Code of a platform code-page number; CP1252 for numbers outside the table.
TCharsetCode CharsetFromCodePage(std::uint32_t codePage);

// Code of the platform's 8-bit code page (CP1252 here).
TCharsetCode SystemCharset();

// The byte-order mark written in front of a text body in `code` (empty for most codes).
std::string ByteOrderMark(TCharsetCode code);

// Converts bytes in `from` into bytes in `to`. Equal codes return the value unchanged.
// A character `to` cannot hold becomes "_" (substitute on; the system library may write a
// transliteration instead) or is dropped (substitute off).
std::string TranscodeText(std::string_view value, TCharsetCode from, TCharsetCode to,
                          bool substitute = true);

// The first candidate (in code order) through which the first 1024 bytes of `value` survive
// a round trip from `from`; failing that, the one keeping the most bytes; ISO_8859_1 for an
// empty value.
TCharsetCode ChooseWordCharset(std::string_view value, TCharsetCode from,
                               const TCharsetSet& candidates);

// Test switch: true makes every conversion use the built-in decoders and tables, as on a
// system without the conversion library.
void SetBuiltinConversionOnly(bool on);

}  // namespace lmv::mail
