// Header texts: when encoding is needed, encoded words and their chunks, mailbox texts.
#include <gtest/gtest.h>

#include "mail/mime/headerwords.h"

namespace lmv::mail {
namespace {

using C = TCharsetCode;

// Encoding is needed for header specials such as "/", ":", ",", "@", for control bytes including
// tab and 0x7F, and for bytes from 0x80 up. "_" and the other listed punctuation alone never
// require it, and empty text needs none.
TEST(HeaderWords, WhatNeedsEncoding) {
    const std::pair<std::string, bool> cases[] = {
        {"Plain ASCII text 123. with-dashes", false},
        {"!#$%&'*+^`{|}~", false},
        {"under_score", false},
        {"05/02/2024", true},
        {"a:b", true},
        {"a,b", true},
        {"user@example.com", true},
        {"tab\there", true},
        {"Relat\xF3rio", true},
        {"del\x7F", true},
        {"", false},
    };
    for (const auto& [text, needs] : cases) EXPECT_EQ(NeedsEncodedWord(text), needs) << text;
}

TEST(HeaderWords, EncodeHeaderText) {
    // Text that needs no encoding comes back unchanged. Otherwise the source is converted to a
    // single-byte charset chosen by content, so the two-byte UTF-8 sequence C3 B3 becomes the
    // single byte =F3. Inside a word each space becomes "_".
    const std::pair<std::string, std::string> cases[] = {
        {"Backup diario 2024-02-05", "Backup diario 2024-02-05"},
        {"a_b", "a_b"},
        {"05/02/2024", "=?ISO-8859-1?Q?05=2F02=2F2024?="},
        {"Relat\xC3\xB3rio do dia 05/02/2024",
         "=?ISO-8859-1?Q?Relat=F3rio_do_dia_05=2F02=2F2024?="},
        {"Relat\xC3\xB3rio de Execu\xC3\xA7\xC3\xA3o do monitor de arquivos - envio "
         "autom\xC3\xA1tico",
         "=?ISO-8859-1?Q?Relat=F3rio_de_Execu=E7=E3o_do_monitor_?= "
         "=?ISO-8859-1?Q?de_arquivos_-_envio_autom=E1tico?="},
        {"x_y/z", "=?ISO-8859-1?Q?x=5Fy=2Fz?="},
        // a run without spaces is never split, however long
        {"/" + std::string(60, 'a'), "=?ISO-8859-1?Q?=2F" + std::string(60, 'a') + "?="},
        {"Cyrillic \xD0\x9F\xD1\x80\xD0\xB8", "=?ISO-8859-5?Q?Cyrillic_=BF=E0=D8?="},
        {"line\r\nBcc: x@y", "=?ISO-8859-1?Q?line=0D=0ABcc=3A_x=40y?="},
    };
    // The second argument names the charset the input is held in.
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(EncodeHeaderText(text, C::UTF_8), encoded) << text;
    // The same subject held in Windows-1252 gives the same words.
    EXPECT_EQ(EncodeHeaderText("Relat\xF3rio do dia 05/02/2024", C::CP1252),
              "=?ISO-8859-1?Q?Relat=F3rio_do_dia_05=2F02=2F2024?=");
}

// Chunks split only after a space. With 32 letters plus the space, the count reaches 33, passes
// 32, and the chunk closes with its "_". With 31 letters plus the space, the count stays at 32 and
// the text remains one word.
TEST(HeaderWords, EncodeWordsClosesChunksAfterTheSpaceThatPassesThirtyTwo) {
    // 33 characters up to and including the space: the chunk closes with its "_".
    const std::string first(32, 'a');
    EXPECT_EQ(EncodeWords(first + " b", C::ISO_8859_1, C::ISO_8859_1),
              "=?ISO-8859-1?Q?" + first + "_?= =?ISO-8859-1?Q?b?=");
    // 32 characters with the space: still one word.
    const std::string shorter(31, 'a');
    EXPECT_EQ(EncodeWords(shorter + " b", C::ISO_8859_1, C::ISO_8859_1),
              "=?ISO-8859-1?Q?" + shorter + "_b?=");
    // Empty input gives no encoded word at all, not an empty one.
    EXPECT_EQ(EncodeWords("", C::ISO_8859_1, C::ISO_8859_1), "");
    // The charset label written into the word comes from the third argument. A trailing space
    // still becomes "_" inside the word.
    EXPECT_EQ(EncodeWords("trailing ", C::ISO_8859_1, C::UTF_8), "=?UTF-8?Q?trailing_?=");
}

TEST(HeaderWords, MailboxTexts) {
    struct Case {
        std::string mailbox, address, name;
    };
    // The address is whatever follows "<", with or without a closing ">", or else the trimmed
    // whole text. The name is the quoted text, the text before "<", or a parenthesised comment.
    // Only the first mailbox of a list counts.
    const Case cases[] = {
        {"user@example.com", "user@example.com", ""},
        {"  user@example.com \r\n", "user@example.com", ""},
        {"\"Jo\xC3\xA3o Silva\" <joao@example.com>", "joao@example.com", "Jo\xC3\xA3o Silva"},
        {"Maria <maria@example.com>", "maria@example.com", "Maria"},
        {"<only@example.com>", "only@example.com", ""},
        {"user@example.com (Comercial)", "user@example.com (Comercial)", "Comercial"},
        {"\"unclosed <a@b.c>", "a@b.c", "unclosed <a@b.c>"},
        {"x <a@b.c", "a@b.c", "x"},
        {"\"A\" <a@b.c>, \"B\" <b@c.d>", "a@b.c", "A"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressOf(c.mailbox), c.address) << c.mailbox;
        EXPECT_EQ(DisplayNameOf(c.mailbox), c.name) << c.mailbox;
    }
}

TEST(HeaderWords, EncodeHeaderAddress) {
    // A bare address passes unchanged. A display name is always set in double quotes, holding an
    // encoded word when it needs one. The address after it stays raw.
    const std::pair<std::string, std::string> cases[] = {
        {"user@example.com", "user@example.com"},
        // the address as its own display name: "@" forces the encoding
        {"\"envio_auto@example.com\" <envio_auto@example.com>",
         "\"=?ISO-8859-1?Q?envio=5Fauto=40example.com?=\" <envio_auto@example.com>"},
        {"\"Jo\xC3\xA3o\" <joao@example.com>", "\"=?ISO-8859-1?Q?Jo=E3o?=\" <joao@example.com>"},
        {"Maria Souza <maria@example.com>", "\"Maria Souza\" <maria@example.com>"},
    };
    for (const auto& [mailbox, header] : cases)
        EXPECT_EQ(EncodeHeaderAddress(mailbox, C::UTF_8), header) << mailbox;
}

TEST(HeaderWords, QuoteText) {
    // Wraps in the given quote character and doubles any embedded one; empty text gives just the
    // two quotes.
    EXPECT_EQ(QuoteText("file.pdf", '"'), "\"file.pdf\"");
    EXPECT_EQ(QuoteText("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(QuoteText("", '\''), "''");
}

}  // namespace
}  // namespace lmv::mail
