/*
 * Tests for text decoding and encoding. DecodeText turns file bytes into UTF-8, using a UTF-8 or
 * UTF-16 byte order mark when present and Windows-1252 otherwise. AnsiToUtf8 and Utf8ToAnsi
 * convert between Windows-1252 and UTF-8. SplitLines and NormaliseLineBreaks handle CRLF, LF and a
 * lone CR. The last tests write a Windows-1252 file, read it back, and check that FileError is
 * raised with the failing path.
 */
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/codepage.h"

namespace lmv::platform {
namespace {

// name only labels a failing case. bytes are the raw file content, and utf8 is the expected
// decoded text.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string utf8;
};

TEST(TextFile, DecodesByByteOrderMarkElseWindows1252) {
    // The UTF-16 inputs use the length constructor because they contain NUL bytes, which would end
    // a C string early.
    const DecodeCase cases[] = {
        {"plain ascii", "abc", "abc"},
        {"utf8 bom",
         "\xEF\xBB\xBF"
         "ação",
         "ação"},
        {"utf16 le bom",
         std::string("\xFF\xFE"
                     "a\0\xE7\0",
                     6),
         "aç"},
        {"utf16 be bom", std::string("\xFE\xFF\0a\0\xE7", 6), "aç"},
        {"utf16 le surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600"},
        {"cp1252 latin", "a\xE7\xE3o", "ação"},
        {"cp1252 0x80 euro", "\x80", "€"},
        {"cp1252 0x85 ellipsis", "\x85", "…"},
        {"cp1252 0x8A S caron", "\x8A", "Š"},
        {"cp1252 0x93 0x94 quotes", "\x93x\x94", "“x”"},
        {"cp1252 0x9F Y diaeresis", "\x9F", "Ÿ"},
        {"cp1252 unassigned 0x81 stays a control", "\x81", "\xC2\x81"},
        {"cp1252 unassigned 0x9D stays a control", "\x9D", "\xC2\x9D"},
    };
    // The byte order mark is never part of the decoded text.
    for (const auto& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.utf8) << c.name;
}

TEST(TextFile, Windows1252RoundTripsEveryByte) {
    std::string all;
    // The loop covers all 256 byte values, including the unassigned ones, so every byte must
    // survive the round trip.
    for (int b = 0; b < 256; ++b) all += char(b);
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
    EXPECT_EQ(Utf8ToAnsi("日本"), "??");
}

TEST(TextFile, SplitsLinesAtCrLfLfAndLoneCr) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A final break does not start an empty last line. "\r\n" is one break, but "\n\r" is two, so
    // "a\n\rb" has an empty line in the middle.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(TextFile, NormalisesBreaksToCrLf) {
    // The trailing "\n\r" is two breaks, so it becomes two CRLFs.
    EXPECT_EQ(NormaliseLineBreaks("a\nb\rc\r\nd\n\r"), "a\r\nb\r\nc\r\nd\r\n\r\n");
}

TEST(TextFile, WritesWindows1252AndReadsBack) {
    test::TempFolder tmp;
    std::string path = tmp.Folder() + "log.txt";
    // The UTF-8 text is stored as Windows-1252, so the accented letter becomes a single byte.
    WriteAnsiTextFile(path, "Email não enviado\r\nfalha");
    EXPECT_EQ(tmp.Read("log.txt"), "Email n\xE3o enviado\r\nfalha");
    // The file has no byte order mark, so it is read back as Windows-1252 and split at CRLF.
    EXPECT_EQ(ReadTextLines(path), (std::vector<std::string>{"Email não enviado", "falha"}));
}

TEST(TextFile, FolderRaisesFileError) {
    test::TempFolder tmp;
    EXPECT_THROW(ReadTextFile(tmp.Folder()), FileError);
}

TEST(TextFile, MissingFileRaisesErrorNamingIt) {
    try {
        ReadTextFile("/nonexistent/x.smt");
        // This line is reached only if no exception was thrown.
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/x.smt"), std::string::npos);
    }
}

}  // namespace
}  // namespace lmv::platform
