// Character sets: names, code pages, byte-order marks, conversion through the system library
// and through the built-in tables (forced with the test switch), and the word-charset choice.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <iconv.h>
#endif

#include <optional>
#include <random>

#include "OnlyOn.h"
#include "mail/mime/charsets.h"

namespace lmv::mail {
namespace {

using C = TCharsetCode;

// Runs the built-in path for the life of the object.
struct BuiltinOnly {
    // The switch is global. The destructor sets it back to false, so tests after this one go back
    // to the library path.
    BuiltinOnly() { SetBuiltinConversionOnly(true); }
    ~BuiltinOnly() { SetBuiltinConversionOnly(false); }
};

// Converts with glibc's iconv directly, as an independent reference (Linux only: Windows has
// no such library; the built-in tables it uses there are the same code on both builds).
std::optional<std::string> Reference(const char* from, const char* to, const std::string& in) {
#ifdef _WIN32
    // The parameters are unused on Windows, where there is no reference; the casts only mark them
    // as used.
    static_cast<void>(from);
    static_cast<void>(to);
    static_cast<void>(in);
    return std::nullopt;
#else
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Room for eight output bytes per input byte plus 16. If that runs out, iconv fails and the
    // function returns nullopt.
    std::string out(in.size() * 8 + 16, '\0');
    // iconv takes a non-const char** for its source, hence the cast; the input is only read.
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // The call with a null input writes out any pending closing state, such as the end of a UTF-7
    // base64 run, before the output is trimmed.
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    iconv_close(cd);
    // Any failure of the main call, including a single unconvertible byte, gives nullopt. The
    // table test reads nullopt as "byte not defined".
    if (r == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
#endif
}

constexpr const char* kNoReference = "compares with glibc's iconv, which Windows does not have";

// Pins the row count, the code of chosen rows and three enumerator values, so reordering rows or
// enumerators fails here. Several rows share one code; the US-ASCII row maps to ISO_8859_1.
TEST(CharsetNames, TableHasItsRowsInOrder) {
    const auto rows = CharsetNames();
    ASSERT_EQ(rows.size(), 113u);
    EXPECT_EQ(rows[0].Charset, C::ISO_8859_1);
    EXPECT_EQ(rows[17].Charset, C::ISO_8859_1);  // US-ASCII
    EXPECT_STREQ(rows[36].CharName, "WINDOWS-1252 CP1252 MS-ANSI WINDOWS1252 MSANSI");
    EXPECT_EQ(rows[112].Charset, C::CP1125);
    EXPECT_EQ(static_cast<int>(C::CP1125), 107);
    EXPECT_EQ(static_cast<int>(C::UTF_8), 27);
    EXPECT_EQ(static_cast<int>(C::GB2312), 81);
}

// CharsetName returns one fixed spelling per code, which is not always the commonest one: CN-GB,
// 852 and mUTF-7 are expected.
TEST(CharsetNames, PreferredNames) {
    const std::pair<C, const char*> cases[] = {
        {C::UTF_8, "UTF-8"},
        {C::CP1252, "WINDOWS-1252"},
        {C::UTF_7, "UNICODE-1-1-UTF-7"},
        {C::GB2312, "CN-GB"},
        {C::UCS_2, "ISO-10646-UCS-2"},
        {C::CP895, "CP-895"},
        {C::UTF_7mod, "mUTF-7"},
        {C::ISO_8859_1, "ISO-8859-1"},
        {C::CP852, "852"},
        {C::UCS_4, "ISO-10646-UCS-4"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(CharsetName(code), name);
}

TEST(CharsetNames, CodesFromNames) {
    // Lookup ignores case. Unknown, empty and two-word names all fall back to ISO_8859_1, so a
    // miss cannot be told from a real Latin-1 name.
    const std::pair<const char*, C> cases[] = {
        {"latin1", C::ISO_8859_1},     {"utf-8", C::UTF_8},         {"Windows-1252", C::CP1252},
        {"cp1252", C::CP1252},         {"us-ascii", C::ISO_8859_1}, {"no-such-set", C::ISO_8859_1},
        {"", C::ISO_8859_1},           {"Kamenicky", C::CP895},     {"x-cp895-y", C::CP895},
        {"mutf-7", C::UTF_7mod},       {"euc-cn", C::GB2312},       {"UCS-2BE", C::UCS_2},
        {"UTF-8 UTF8", C::ISO_8859_1},  // a name is one word
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(CharsetFromName(name), code) << name;
    // Every preferred name leads back to its code.
    for (int n = 0; n < kCharsetCount; ++n) {
        const auto code = static_cast<C>(n);
        const std::string name = CharsetName(code);
        // Codes whose name comes out as ISO-8859-1 are skipped, because that name leads back only
        // to ISO_8859_1.
        if (name == "ISO-8859-1" && code != C::ISO_8859_1) continue;  // codes without a row
        EXPECT_EQ(CharsetFromName(name), code) << name;
    }
}

TEST(CharsetNames, CodePagesAndSystemCharset) {
    // Unknown code pages such as 12345 fall back to CP1252, code page 0 maps to UCS_2LE, and 437
    // and 874 map to nearby codes instead of codes of their own.
    const std::pair<std::uint32_t, C> cases[] = {
        {1252, C::CP1252},    {65001, C::UTF_8},     {12345, C::CP1252}, {0, C::UCS_2LE},
        {437, C::ISO_8859_1}, {874, C::ISO_8859_15}, {895, C::CP895},    {51936, C::GB2312},
        {1201, C::UCS_2},     {65000, C::UTF_7},
    };
    for (const auto& [cp, code] : cases) EXPECT_EQ(CharsetFromCodePage(cp), code) << cp;
    // The test expects SystemCharset() to report CP1252 wherever it runs.
    EXPECT_EQ(SystemCharset(), C::CP1252);
}

TEST(CharsetNames, ByteOrderMarks) {
    EXPECT_EQ(ByteOrderMark(C::UTF_8), "\xEF\xBB\xBF");
    EXPECT_EQ(ByteOrderMark(C::UCS_2), "\xFE\xFF");
    EXPECT_EQ(ByteOrderMark(C::UCS_2LE), "\xFF\xFE");
    // The UCS-4 marks contain zero bytes, so they are built with an explicit length of 4; a plain
    // literal would stop at the first zero.
    EXPECT_EQ(ByteOrderMark(C::UCS_4), std::string("\0\0\xFE\xFF", 4));
    EXPECT_EQ(ByteOrderMark(C::UCS_4LE), std::string("\xFF\xFE\0\0", 4));
    EXPECT_EQ(ByteOrderMark(C::ISO_8859_1), "");
    // Charsets with no mark give the empty string, and that includes UTF_16 as well as single-byte
    // sets.
    EXPECT_EQ(ByteOrderMark(C::UTF_16), "");
}

class Transcode : public ::testing::TestWithParam<bool> {
protected:
    // The parameter chooses the path (true means built-in tables only). TearDown restores the
    // library path even when a check fails.
    void SetUp() override { SetBuiltinConversionOnly(GetParam()); }
    void TearDown() override { SetBuiltinConversionOnly(false); }
};

// Texts both paths can represent give the same bytes on both.
TEST_P(Transcode, RepresentableTextsOnBothPaths) {
    struct Case {
        std::string in;
        C from, to;
        std::string out;
    };
    // The cases cover single-byte, two-byte and four-byte targets, an empty input, and line
    // breaks, which must pass through unchanged.
    const Case cases[] = {
        {"Relat\xF3rio de Execu\xE7\xE3o", C::CP1252, C::UTF_8,
         "Relat\xC3\xB3rio de Execu\xC3\xA7\xC3\xA3o"},
        {"Relat\xC3\xB3rio", C::UTF_8, C::ISO_8859_1, "Relat\xF3rio"},
        {"\x80 \x93x\x94", C::CP1252, C::UTF_8, "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"\xE2\x82\xAC", C::UTF_8, C::ISO_8859_15, "\xA4"},
        {"\xD0\x9F\xD1\x80\xD0\xB8", C::UTF_8, C::KOI8_R, "\xF0\xD2\xC9"},
        {"\xD0\x9F", C::UTF_8, C::CP1251, "\xCF"},
        {"\xC5\xA0", C::UTF_8, C::CP852, "\xE6"},
        {"\xCE\xB1\xCE\xB2", C::UTF_8, C::ISO_8859_7, "\xE1\xE2"},
        {"A\xC3\xA9", C::UTF_8, C::UCS_2LE, std::string("A\0\xE9\0", 4)},
        {std::string("\0A\0\xE9", 4), C::UCS_2, C::UTF_8, "A\xC3\xA9"},
        {"\xF0\x9F\x98\x80", C::UTF_8, C::UCS_4, std::string("\0\x01\xF6\x00", 4)},
        {"", C::CP1252, C::UTF_8, ""},
        {"line\r\nbreaks\n", C::CP1252, C::UTF_8, "line\r\nbreaks\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TranscodeText(c.in, c.from, c.to), c.out)
            << CharsetName(c.from) << " -> " << CharsetName(c.to) << ": " << c.in;
}

TEST_P(Transcode, EqualCodesReturnTheInputUnchecked) {
    const std::string invalid = "\xFF\xC3(\x80\x00x";
    // When the two codes are equal, the input comes back byte for byte, with no validation. That
    // holds with and without the fourth argument.
    EXPECT_EQ(TranscodeText(invalid, C::UTF_8, C::UTF_8), invalid);
    EXPECT_EQ(TranscodeText(invalid, C::CP1252, C::CP1252, false), invalid);
}

TEST_P(Transcode, UnrepresentableCharactersAreDroppedWithoutSubstitute) {
    // U+20AC and U+4E2D have no place in ISO-8859-1.
    EXPECT_EQ(TranscodeText("a\xE2\x82\xAC"
                            "b\xE4\xB8\xAD",
                            C::UTF_8, C::ISO_8859_1, false),
              "ab");
}

// The instances are named Library (false) and Builtin (true) instead of by index.
INSTANTIATE_TEST_SUITE_P(Paths, Transcode, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Builtin" : "Library"; });

TEST(TranscodeBuiltin, SubstitutesUnderscoreForTheEuroInLatin1) {
    BuiltinOnly builtin;
    // By default the built-in path writes "_" for a character Latin-1 lacks, and false drops it
    // instead. A CP1252 source byte with no Latin-1 place is treated the same way.
    EXPECT_EQ(TranscodeText("1 \xE2\x82\xAC", C::UTF_8, C::ISO_8859_1), "1 _");
    EXPECT_EQ(TranscodeText("1 \xE2\x82\xAC", C::UTF_8, C::ISO_8859_1, false), "1 ");
    EXPECT_EQ(TranscodeText("1 \x80", C::CP1252, C::ISO_8859_1), "1 _");
}

TEST(TranscodeBuiltin, ByteOrderCharactersInWideSources) {
    BuiltinOnly builtin;
    // U+FEFF is dropped; U+FFFE is dropped and flips the order of the rest.
    EXPECT_EQ(TranscodeText(std::string("\xFE\xFF\0A\xFF\xFE"
                                        "B\0",
                                        8),
                            C::UCS_2, C::UTF_8),
              "AB");
    // A UTF-8 byte-order mark at the start of a UTF-8 source is dropped as well.
    EXPECT_EQ(TranscodeText("\xEF\xBB\xBFok", C::UTF_8, C::CP1252), "ok");
    // A single-byte source keeps its bytes whatever they look like.
    EXPECT_EQ(TranscodeText("\xEF\xBB\xBF", C::ISO_8859_1, C::UTF_8), "\xC3\xAF\xC2\xBB\xC2\xBF");
}

TEST(TranscodeBuiltin, MalformedUtf8) {
    BuiltinOnly builtin;
    // A stray continuation byte is no character; a cut sequence keeps what it has.
    EXPECT_EQ(TranscodeText("a\x80z", C::UTF_8, C::ISO_8859_1, false), "az");
    // A lead byte with nothing after it keeps its payload bits: C3 is 110 00011 in binary, and its
    // low five bits 00011 give the byte 03.
    EXPECT_EQ(TranscodeText("\xC3", C::UTF_8, C::ISO_8859_1), "\x03");
}

TEST(TranscodeBuiltin, SingleByteTablesAgreeWithTheLibrary) {
    LMV_LINUX_ONLY(kNoReference);
    // Every defined byte of every generated table decodes as glibc decodes it.
    const std::pair<C, const char*> sets[] = {
        {C::ISO_8859_2, "ISO-8859-2"},
        {C::ISO_8859_5, "ISO-8859-5"},
        {C::ISO_8859_8, "ISO-8859-8"},
        {C::ISO_8859_13, "ISO-8859-13"},
        {C::ISO_8859_15, "ISO-8859-15"},
        {C::CP1250, "CP1250"},
        {C::CP1252, "CP1252"},
        {C::CP1255, "CP1255"},
        {C::CP1258, "CP1258"},
        {C::KOI8_R, "KOI8-R"},
        {C::CP852, "CP852"},
    };
    BuiltinOnly builtin;
    for (const auto& [code, name] : sets) {
        for (int b = 0x80; b < 0x100; ++b) {
            const std::string byte(1, static_cast<char>(b));
            const auto expected = Reference(name, "UTF-8", byte);
            const std::string got = TranscodeText(byte, code, C::UTF_8);
            // A byte glibc rejects must come out as the three-byte UTF-8 replacement character,
            // never as a guess.
            if (!expected) {
                EXPECT_EQ(got, "\xEF\xBF\xBD") << name << " " << b;
                continue;
            }
            // For these two sets only the undefined bytes are compared, which the check above has
            // already done.
            if (code == C::CP1255 || code == C::CP1258) continue;  // glibc composes marks
            EXPECT_EQ(got, *expected) << name << " byte " << b;
        }
    }
}

TEST(TranscodeBuiltin, Greek1987AndKamenicky) {
    LMV_LINUX_ONLY(kNoReference);
    BuiltinOnly builtin;
    // The 1987 edition of ISO-8859-7 has no euro sign.
    EXPECT_EQ(TranscodeText("\xA4", C::ISO_8859_7, C::UTF_8), "\xEF\xBF\xBD");
    EXPECT_EQ(TranscodeText("\xE2\x82\xAC", C::UTF_8, C::ISO_8859_7), "_");
    EXPECT_EQ(TranscodeText("\xA1", C::ISO_8859_7, C::UTF_8), "\xE2\x80\x98");
    // Kamenicky: Czech letters below 0xB0, code page 437 from 0xB0 up.
    EXPECT_EQ(TranscodeText("\x80\x87\x9B\xA8\xA6", C::CP895, C::UTF_8),
              "\xC4\x8C\xC4\x8D\xC5\xA0\xC5\xA1\xC5\xAE");
    for (int b = 0xB0; b < 0x100; ++b) {
        const std::string byte(1, static_cast<char>(b));
        // The reference result is dereferenced without a check, so glibc must know CP437 for this
        // loop to be valid.
        EXPECT_EQ(TranscodeText(byte, C::CP895, C::UTF_8), *Reference("CP437", "UTF-8", byte)) << b;
    }
    // The reverse direction maps back into the Czech range below 0xB0.
    EXPECT_EQ(TranscodeText("\xC4\x8C", C::UTF_8, C::CP895), "\x80");
}

TEST(TranscodeBuiltin, Utf7AgreesWithTheLibraryAndRoundTrips) {
    LMV_LINUX_ONLY(kNoReference);
    BuiltinOnly builtin;
    const std::string texts[] = {
        "Hi Mom -\xE2\x98\xBA-!",  // RFC 2152's example
        "A\xE2\x89\xA2\xCE\x91.",
        "1 + 1 = 2",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
        "caf\xC3\xA9",
        "\xC3\xA9-x",
        "\xF0\x9F\x98\x80 ok",
        "plain",
    };
    // Each text must match glibc's bytes exactly in both UTF-7 forms, not merely decode back; the
    // round trip back to the original is checked separately.
    for (const auto& text : texts) {
        const std::string utf7 = TranscodeText(text, C::UTF_8, C::UTF_7);
        EXPECT_EQ(utf7, *Reference("UTF-8", "UTF-7", text)) << text;
        EXPECT_EQ(TranscodeText(utf7, C::UTF_7, C::UTF_8), text) << utf7;
        const std::string imap = TranscodeText(text, C::UTF_8, C::UTF_7mod);
        EXPECT_EQ(imap, *Reference("UTF-8", "UTF-7-IMAP", text)) << text;
        EXPECT_EQ(TranscodeText(imap, C::UTF_7mod, C::UTF_8), text) << imap;
    }
    EXPECT_EQ(TranscodeText("Hi Mom -+Jjo--!", C::UTF_7, C::UTF_8), "Hi Mom -\xE2\x98\xBA-!");
    EXPECT_EQ(TranscodeText("~peter/mail/&ZeVnLIqe-", C::UTF_7mod, C::UTF_8),
              "~peter/mail/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // RFC 3501's example
}

TEST(ChooseWordCharset, PicksTheFirstCandidateThatHoldsTheText) {
    const std::tuple<std::string, C, C> cases[] = {
        {"", C::UTF_8, C::ISO_8859_1},
        {"Relat\xC3\xB3rio de Execu\xC3\xA7\xC3\xA3o", C::UTF_8, C::ISO_8859_1},
        {"Relat\xF3rio", C::CP1252, C::ISO_8859_1},
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA", C::UTF_8, C::ISO_8859_2},  // Polish
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", C::UTF_8, C::ISO_8859_5},
        {"\xCE\xB1\xCE\xB2", C::UTF_8, C::ISO_8859_7},
    };
    // The checks use EXPECT, not ASSERT, so the loop never exits early, and the reset after it is
    // always reached, leaving the library path for later tests.
    for (bool builtin : {false, true}) {
        SetBuiltinConversionOnly(builtin);
        for (const auto& [text, from, expected] : cases)
            EXPECT_EQ(ChooseWordCharset(text, from, WordCharsets()), expected)
                << text << (builtin ? " (built-in)" : "");
    }
    SetBuiltinConversionOnly(false);
}

TEST(ChooseWordCharset, JapaneseNeedsTheLibrary) {
    LMV_LINUX_ONLY("only glibc's iconv has ISO-2022-JP; the built-in tables do not");
    // Japanese survives only the ISO-2022-JP round trip, which only the library knows.
    EXPECT_EQ(ChooseWordCharset("\xE6\x97\xA5\xE6\x9C\xAC", C::UTF_8, WordCharsets()),
              C::ISO_2022_JP);
}

TEST(ChooseWordCharset, LongTextsAreSampled) {
    // Only the first 1024 bytes count: Cyrillic after them does not change the choice.
    std::string text(1024, 'a');
    text += "\xD0\x9F";
    // Only the first 1024 bytes are sampled: 1024 plain letters come first, so the two bytes after
    // them are never looked at.
    EXPECT_EQ(ChooseWordCharset(text, C::UTF_8, WordCharsets()), C::ISO_8859_1);
    // Nothing holds the text: the candidate keeping the most bytes wins, ties the earlier
    // code; when every candidate keeps nothing the answer stays ISO_8859_1.
    const TCharsetSet koiAndLatin2{C::KOI8_R, C::ISO_8859_2};
    // Both candidates keep the one byte "a", and neither can hold the rest. The tie goes to
    // ISO_8859_2 as the earlier code.
    EXPECT_EQ(ChooseWordCharset("a\xE2\x82\xAC", C::UTF_8, koiAndLatin2), C::ISO_8859_2);
    // KOI8_R keeps the Cyrillic letter and ISO_8859_2 keeps nothing, so KOI8_R keeps the most
    // bytes and wins.
    EXPECT_EQ(ChooseWordCharset("\xD0\x9F\xE2\x82\xAC", C::UTF_8, koiAndLatin2), C::KOI8_R);
    // Neither candidate keeps a byte, so the answer is ISO_8859_1, even though it is not in the
    // given set.
    EXPECT_EQ(ChooseWordCharset("\xE2\x82\xAC", C::UTF_8, koiAndLatin2), C::ISO_8859_1);
}

}  // namespace
}  // namespace lmv::mail
