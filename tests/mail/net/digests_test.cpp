// MD5 (RFC 1321 test suite) and HMAC-MD5 (RFC 2202 test cases).
#include "mail/net/digests.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/mime/codecs.h"

namespace lmv::mail {
namespace {

// Here decoded holds the message and encoded its expected lowercase hex digest.
struct Pair {
    std::string decoded;
    std::string encoded;
};

TEST(Digests, Md5MatchesRfc1321TestSuite) {
    const Pair cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        // The digest is 16 raw bytes; HexLower turns them into 32 digits to compare with the
        // suite.
        const std::string digest = Md5Digest(c.decoded);
        EXPECT_EQ(digest.size(), 16u);
        EXPECT_EQ(HexLower(digest), c.encoded);
    }
}

TEST(Digests, HmacMd5MatchesRfc2202TestCases) {
    struct Case {
        std::string key, text, mac;
    };
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        // keys longer than one block are replaced by their digest
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
        {std::string(80, '\xaa'),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "6f630fad67cda0ee1fb1f562db3aa53e"},
        // the CRAM-MD5 example of RFC 2195
        {"tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>",
         "b913a602c7eda7a495b4e6e7334d3890"},
    };
    // Each case lists the key first, but HmacMd5 takes the text first and the key second.
    for (const auto& c : cases) EXPECT_EQ(HexLower(HmacMd5(c.text, c.key)), c.mac) << c.text;
    // An empty key and an empty text still give a full 16-byte MAC.
    EXPECT_EQ(HmacMd5("", "").size(), 16u);
}

}  // namespace
}  // namespace lmv::mail
