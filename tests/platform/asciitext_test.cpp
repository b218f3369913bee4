// Case and blanks without locale: only ASCII letters change case, only bytes up to the space
// are blanks.
#include "platform/asciitext.h"

#include <gtest/gtest.h>

namespace lmv::platform {
namespace {

TEST(AsciiText, CaseChangesAsciiLettersOnly) {
    EXPECT_EQ(AsciiUpper("Relat\xC3\xB3rio.pdf"), "RELAT\xC3\xB3RIO.PDF");
    EXPECT_EQ(AsciiLower("EDI\\Log\\Dezembro"), "edi\\log\\dezembro");
    EXPECT_TRUE(EqualsNoCase("-AfZip", "-afzip"));
    EXPECT_FALSE(EqualsNoCase("\xC3\x87", "\xC3\xA7"));  // Ç and ç are other bytes
    EXPECT_FALSE(EqualsNoCase("a", "ab"));
}

TEST(AsciiText, TrimTakesBlanksAndControlsFromBothEnds) {
    EXPECT_EQ(Trim(" \t\x01 a b \f\r\n"), "a b");
    EXPECT_EQ(Trim(" \r\n"), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // bytes above 127 are text
}

}  // namespace
}  // namespace lmv::platform
