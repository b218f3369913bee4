/*
 * Tests for INI settings files with Windows profile rules. Sections and keys are matched without
 * case, values are trimmed and unquoted, and absent keys give a caller's default. The ProfileTest
 * fixture gives each test a fresh temporary folder. Put writes raw bytes into settings.ini, and
 * Get reads one key back through the reader. Writers must keep every other line, keep a UTF-16
 * file in UTF-16, and end lines with CRLF.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/asciitext.h"
#include "platform/textfile.h"

namespace lmv::platform {
namespace {

class ProfileTest : public testing::Test {
protected:
    test::TempFolder tmp;
    // tmp is declared before file, so it is already built when its Folder() is called here.
    std::string file = tmp.Folder() + "settings.ini";
    void Put(const std::string& text) { tmp.Write("settings.ini", text); }
    std::string Get(const char* section, const char* key) {
        // "<def>" lets a test tell an absent key from a key with an empty value.
        return GetPrivateProfileString(section, key, "<def>", file);
    }
};

TEST_F(ProfileTest, ReadsWithWindowsSemantics) {
    // The text covers a comment line, blanks around '=' and around a value, a quoted value, an
    // empty value, blanks inside a section header's brackets, and a section with no keys.
    Put("; comment\r\n[EmailAutomatico]\r\nHost = smtp.x.com \r\nport=587\r\nPassword=a b  c\r\n"
        "Quoted=\"  q  \"\r\nEmpty=\r\n[ txt2pdf ]\r\nparametroPDF=-pfs9\r\n[Vazia]\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"EmailAutomatico", "Host", "smtp.x.com"},  // surrounding blanks removed
        {"emailautomatico", "PORT", "587"},         // section and key without case
        {"EmailAutomatico", "Password", "a b  c"},  // blanks inside kept
        {"EmailAutomatico", "Quoted", "  q  "},     // enclosing quotes removed
        {"EmailAutomatico", "Empty", ""},
        {"EmailAutomatico", "Missing", "<def>"},
        {"TXT2PDF", "parametroPDF", "-pfs9"},
        {"Vazia", "x", "<def>"},
        {"Nope", "Host", "<def>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(c.section, c.key), c.value) << c.section << "/" << c.key;
    // The five keys of EmailAutomatico include Empty, whose value is empty. The comment line
    // before the section is not a key.
    EXPECT_EQ(GetPrivateProfileKeys("vazia", file).size(), 0u);
    EXPECT_EQ(GetPrivateProfileKeys("EmailAutomatico", file).size(), 5u);
}

TEST_F(ProfileTest, MissingFileGivesDefaultsAndWriteCreatesIt) {
    EXPECT_EQ(Get("TXT2PDF", "parametroPDF"), "<def>");
    EXPECT_TRUE(GetPrivateProfileKeys("TXT2PDF", file).empty());
    // Writing to a missing file creates it with the section header first and a CRLF after each
    // line.
    ASSERT_TRUE(WritePrivateProfileString("TXT2PDF", "parametroPDF", "-epp -epc", file));
    EXPECT_EQ(tmp.Read("settings.ini"), "[TXT2PDF]\r\nparametroPDF=-epp -epc\r\n");
}

// A UTF-16 settings file stays UTF-16 when a value is written: accents and characters beyond
// the basic plane as surrogate pairs; a byte that is not UTF-8 becomes U+FFFD and does not
// swallow the character after it.
TEST_F(ProfileTest, WriteKeepsAUtf16FileUtf16) {
    // Each pass writes the byte order mark and then every UTF-16 code unit in that byte order. For
    // example, '[' (0x5B) gives the bytes 0x5B 0x00 in little-endian order.
    for (bool bigEndian : {false, true}) {
        auto utf16 = [&](std::u16string_view text) {
            std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
            for (char16_t u : text) {
                bytes += bigEndian ? char(u >> 8) : char(u & 0xFF);
                bytes += bigEndian ? char(u & 0xFF) : char(u >> 8);
            }
            return bytes;
        };
        Put(utf16(u"[A]\r\nx=1\r\n"));
        ASSERT_TRUE(WritePrivateProfileString("A", "nome", "Jo\xC3\xA3o \xF0\x9F\x93\xA7", file));
        ASSERT_TRUE(WritePrivateProfileString("A", "ruim", "a\x80z", file));
        EXPECT_EQ(tmp.Read("settings.ini"),
                  utf16(u"[A]\r\nx=1\r\nnome=Jo\u00E3o \U0001F4E7\r\nruim=a\uFFFDz\r\n"))
            << bigEndian;
        // Reading back yields the same UTF-8 text that was written.
        EXPECT_EQ(Get("A", "nome"), "Jo\xC3\xA3o \xF0\x9F\x93\xA7");
    }
}

TEST_F(ProfileTest, WriteKeepsEveryOtherLine) {
    Put("; keep me\n[A]\nx=1\n\n[B]\ny = 2\n");
    // The section "a" is found as [A], and the new key goes after x=1 but before the blank line.
    ASSERT_TRUE(WritePrivateProfileString("a", "z", "3", file));
    // This replaces "y = 2" in place.
    ASSERT_TRUE(WritePrivateProfileString("B", "Y", "20", file));
    // The missing section C is appended at the end with its key.
    ASSERT_TRUE(WritePrivateProfileString("C", "k", "", file));
#ifdef _WIN32
    // The system's own writer may drop blank lines and keep a key's first spelling; every line
    // with content stays, in its place.
    std::string text;
    // Lines are compared lowercased and without blank lines, because only content and order are
    // checked here.
    for (const std::string& line : SplitLines(tmp.Read("settings.ini")))
        if (!line.empty()) text += AsciiLower(line) + "\n";
    EXPECT_EQ(text, "; keep me\n[a]\nx=1\nz=3\n[b]\ny=20\n[c]\nk=\n");
#else
    // The other writer turns every LF into CRLF, keeps the blank line, and stores the key with the
    // spelling given in the write, "Y".
    EXPECT_EQ(tmp.Read("settings.ini"),
              "; keep me\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\nY=20\r\n[C]\r\nk=\r\n");
#endif
}

TEST_F(ProfileTest, WriteUnderEmptySectionHeaderGoesBelowIt) {
    Put("[EmailAutomatico]\r\n[TXT2PDF]\r\nparametroPDF=x\r\n");
    // The key goes directly below its empty header, not after the next section.
    ASSERT_TRUE(WritePrivateProfileString("EmailAutomatico", "Host", "", file));
    EXPECT_EQ(tmp.Read("settings.ini"),
              "[EmailAutomatico]\r\nHost=\r\n[TXT2PDF]\r\nparametroPDF=x\r\n");
}

TEST_F(ProfileTest, LongValuesAreCutTo2047Characters) {
    Put("[S]\nk=" + std::string(3000, 'x') + "\n");
    // A 3000-character value is read back as 2047 characters.
    EXPECT_EQ(Get("S", "k").size(), 2047u);
}

TEST_F(ProfileTest, WriteIntoUnwritableFolderFails) {
    // The folder cannot be created under /proc, so the write reports false.
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", "/proc/forbidden/settings.ini"));
}

}  // namespace
}  // namespace lmv::platform
