// Byte encoders: base64 (RFC 4648 vectors), quoted-printable escapes, hexadecimal.
#include <gtest/gtest.h>

#include <random>

#include "mail/mime/codecs.h"

namespace lmv::mail {
namespace {

// Each case pairs raw bytes with their expected encoding. One table drives both directions in the
// first test, while the lenient-decode test reads the pair the other way round.
struct Pair {
    std::string decoded;
    std::string encoded;
};

TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
    // The last case builds its string with an explicit length of 4 because it starts with a NUL
    // byte. A one-byte input such as "f" leaves 8 bits in its last group, so it gives two
    // characters and two "=" pads.
    const Pair cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe\x80", 4), "AP/+gA=="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.decoded), c.encoded) << c.decoded;
        EXPECT_EQ(Base64Decode(c.encoded), c.decoded) << c.encoded;
    }
}

// Decoding drops every character outside the alphabet, "=" included, before grouping. The leftover
// characters then decide the tail: two characters carry 12 bits, so one byte; three carry 18 bits,
// so two bytes; a lone one carries only 6 bits, so nothing.
TEST(Base64, DecodeSkipsForeignBytesAndShortTails) {
    const Pair cases[] = {
        {"foobar", "Zm9v\r\nYmFy\r\n"},  // line breaks are skipped
        {"foobar", "Zm 9v*Ym.Fy"},       // so is anything outside the alphabet
        {"fo", "Zm8"},                   // three characters: two bytes
        {"f", "Zg"},                     // two characters: one byte
        {"foo", "Zm9vY"},                // a lone last character gives nothing
        {"fo", "Zm=8"},                  // padding in the middle is skipped too
        {"", "===="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.encoded), c.decoded) << c.encoded;
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    // The fixed seed makes the random bytes the same on every run.
    std::mt19937 rng(42);
    std::string data;
    for (int length = 0; length < 300; ++length) {
        const std::string encoded = Base64Encode(data);
        // Padded output is always a whole number of 4-character groups: for 4 bytes, (4 + 2) / 3 *
        // 4 = 8.
        ASSERT_EQ(encoded.size(), (data.size() + 2) / 3 * 4);
        ASSERT_EQ(Base64Decode(encoded), data) << length;
        // The byte is appended after the checks, so the first pass covers the empty string and
        // every length from 0 to 299 is covered.
        data.push_back(static_cast<char>(rng()));
    }
    std::string all;
    // All 256 byte values, so every alphabet index is produced and read back.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
    std::string appended = "x";
    // The append form adds after the text already in the target, keeping its leading "x".
    Base64EncodeAppend("foobar", appended);
    EXPECT_EQ(appended, "xZm9vYmFy");
}

// Body escaping turns "=", bytes below 0x20 (tab included), 0x7F and bytes from 0x80 up into "="
// plus two uppercase hex digits. Spaces, trailing ones too, pass through unchanged. "=" is 0x3D,
// so "a=b" becomes "a=3Db".
TEST(QuotedPrintable, BodyEscapesOnlyEqualsControlsAndHighBytes) {
    const Pair cases[] = {
        {"plain text, with: specials ()@/?_", "plain text, with: specials ()@/?_"},
        {"a=b", "a=3Db"},
        {"tab\there", "tab=09here"},
        {"ends in spaces   ", "ends in spaces   "},
        {"\xEF\xBB\xBFRelat\xC3\xB3rio", "=EF=BB=BFRelat=C3=B3rio"},
        {std::string("\x00\x1f\x7f\xff", 4), "=00=1F=7F=FF"},
        {"~ is literal", "~ is literal"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintableBody(c.decoded), c.encoded);
}

// Word escaping also escapes the header specials and "_", yet leaves spaces as they are. "/" is
// 0x2F, so each slash of a date becomes "=2F".
TEST(QuotedPrintable, WordEscapesHeaderSpecialsButNotSpaces) {
    const Pair cases[] = {
        {"05/02/2024", "05=2F02=2F2024"},
        {"a_b", "a=5Fb"},
        {"user@example.com", "user=40example.com"},
        {"\"(),/:;<=>?@[\\]_", "=22=28=29=2C=2F=3A=3B=3C=3D=3E=3F=40=5B=5C=5D=5F"},
        {"Relat\xF3rio do dia", "Relat=F3rio do dia"},
        {"!#$%&'*+-.^`{|}~", "!#$%&'*+-.^`{|}~"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuotedPrintableWord(c.decoded), c.encoded);
}

TEST(HexEscape, UsesTheGivenMarkerAndSet) {
    // The marker and the escape set are both arguments: "%" is 0x25 and the space 0x20.
    EXPECT_EQ(HexEscape("a%b c", '%', ByteSet{"% "}), "a%25b%20c");
    EXPECT_EQ(HexEscape("", '=', ControlAndHighBytes), "");
}

TEST(Digests, HexLowerWritesTwoDigitsPerByte) {
    // Always two lowercase digits per byte, with a leading zero: 0x00 gives "00" and 0x0f gives
    // "0f".
    EXPECT_EQ(HexLower(std::string("\x00\x0f\xf0\xff", 4)), "000ff0ff");
    EXPECT_EQ(HexLower(""), "");
}

}  // namespace
}  // namespace lmv::mail
