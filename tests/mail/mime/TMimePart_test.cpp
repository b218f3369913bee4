// Parts: media types from extensions, body encodings (base64 lines, quoted-printable cuts),
// part header lines and header folding.
#include <gtest/gtest.h>

#include "mail/mime/TMimePart.h"
#include "mail/mime/mimeutils.h"

namespace lmv::mail {
namespace {

using E = TMimeEncoding;

// Each case uses a fresh part, so no type set by an earlier case can carry over. Every case
// expects PrimaryCode to stay MP_BINARY, even the one that yields image/JPEG, so the table sets
// only the two names.
TEST(MimeTypeFromExt, ExtensionTable) {
    struct Case {
        std::string name, primary, secondary;
    };
    // Extension matching ignores case. Only the text after the last dot counts, so
    // "arquivo.tar.zip" gives ZIP. A dot before the last backslash is not an extension, so that
    // case falls back to application/octet-stream, as unknown and empty names do.
    const Case cases[] = {
        {"relatorio.pdf", "application", "PDF"},
        {"RELATORIO.PDF", "application", "PDF"},
        {"C:\\saida\\foto.JpG", "image", "JPEG"},
        {"PDF", "application", "PDF"},  // whole name taken when there is no extension
        {"semextensao", "application", "octet-stream"},
        {"dados.xyz", "application", "octet-stream"},
        {"arquivo.tar.zip", "application", "ZIP"},
        {"pasta.pdf\\arquivo", "application", "octet-stream"},
        {"texto.wpd", "application", "Wordperfect5.1"},
        {"", "application", "octet-stream"},
    };
    for (const auto& c : cases) {
        TMimePart part;
        part.MimeTypeFromExt(c.name);
        EXPECT_EQ(part.Primary(), c.primary) << c.name;
        EXPECT_EQ(part.Secondary, c.secondary) << c.name;
        EXPECT_EQ(part.PrimaryCode, TMimePrimary::MP_BINARY) << c.name;
    }
    // The extension table is expected to hold exactly 26 rows, so adding or removing a row also
    // means changing this count.
    EXPECT_EQ(MimeTypes().size(), 26u);
}

TEST(TMimePart, SettersByName) {
    TMimePart part;
    // Names match without regard to case. A name that only begins with "text" ("TEXTUAL") still
    // maps to MP_TEXT, while the empty name falls to MP_BINARY.
    const std::pair<const char*, TMimePrimary> primaries[] = {
        {"text", TMimePrimary::MP_TEXT},       {"Multipart", TMimePrimary::MP_MULTIPART},
        {"message", TMimePrimary::MP_MESSAGE}, {"application", TMimePrimary::MP_BINARY},
        {"TEXTUAL", TMimePrimary::MP_TEXT},    {"", TMimePrimary::MP_BINARY},
    };
    for (const auto& [name, code] : primaries) {
        part.SetPrimary(name);
        EXPECT_EQ(part.PrimaryCode, code) << name;
        // Primary() gives back the name exactly as passed, unnormalised, so "TEXTUAL" and "" come
        // back unchanged even though their codes differ from the spelling.
        EXPECT_EQ(part.Primary(), name);
    }
    // Encoding names also ignore case ("Base64", "X-XX"), and "binary" is expected to map to
    // ME_7BIT, not to a code of its own.
    const std::pair<const char*, E> encodings[] = {
        {"8bit", E::ME_8BIT},     {"quoted-printable", E::ME_QUOTED_PRINTABLE},
        {"Base64", E::ME_BASE64}, {"x-uuencode", E::ME_UU},
        {"X-XX", E::ME_XX},       {"binary", E::ME_7BIT},
    };
    for (const auto& [name, code] : encodings) {
        part.SetEncoding(name);
        EXPECT_EQ(part.EncodingCode, code) << name;
    }
    part.SetCharset("utf-8");
    EXPECT_EQ(part.CharsetCode, TCharsetCode::UTF_8);
    // An empty charset name leaves the previous code in place: UTF_8 from the call before
    // survives, and Charset() still answers "utf-8".
    part.SetCharset("");
    EXPECT_EQ(part.CharsetCode, TCharsetCode::UTF_8);
    EXPECT_EQ(part.Charset(), "utf-8");
}

TEST(TMimePart, ClearKeepsLinesAndLineLength) {
    TMimePart part;
    part.Lines.Add("kept");
    part.MaxLineLength = 40;
    part.SetPrimary("image");
    part.Description = "x";
    part.ConvertCharset = false;
    part.DecodedLines = "bytes";
    part.AddSubPart();
    // Clear resets the part's description, types, flags, decoded bytes and subparts, but leaves
    // Lines and MaxLineLength as they were. Afterwards GetSubPart(0) returns nullptr rather than
    // failing, and the defaults are MP_TEXT, ConvertCharset true and TargetCharset CP1252.
    part.Clear();
    EXPECT_EQ(part.Lines.size(), 1u);
    EXPECT_EQ(part.MaxLineLength, 40);
    EXPECT_EQ(part.PrimaryCode, TMimePrimary::MP_TEXT);
    EXPECT_TRUE(part.Description.empty());
    EXPECT_TRUE(part.ConvertCharset);
    EXPECT_TRUE(part.DecodedLines.empty());
    EXPECT_EQ(part.GetSubPartCount(), 0);
    EXPECT_EQ(part.GetSubPart(0), nullptr);
    EXPECT_EQ(part.TargetCharset, TCharsetCode::CP1252);
}

// A binary part with `size` bytes encoded in base64.
LineList Base64Body(std::size_t size) {
    TMimePart part;
    part.SetPrimary("application");
    part.EncodingCode = E::ME_BASE64;
    part.DecodedLines = std::string(size, 'x');
    // EncodePart reads DecodedLines and EncodingCode and writes the encoded lines into PartBody,
    // which the helper returns.
    part.EncodePart();
    return part.PartBody;
}

// Each line takes 54 input bytes, which is 54 / 3 * 4 = 72 base64 characters. So 54 bytes fill one
// line exactly, 55 spill a single byte onto a second line padded to "eA==", and 108 make exactly
// two full lines. An empty body yields no lines at all.
TEST(TMimePart, Base64LinesOf54Bytes) {
    EXPECT_TRUE(Base64Body(0).empty());
    const LineList one = Base64Body(54);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].size(), 72u);
    const LineList two = Base64Body(55);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].size(), 72u);
    EXPECT_EQ(two[1], "eA==");
    EXPECT_EQ(Base64Body(108).size(), 2u);
}

// The quoted-printable body lines of a text part (no conversion, so no mark).
LineList QpBody(const std::string& text) {
    TMimePart part;
    part.SetPrimary("text");
    part.ConvertCharset = false;
    part.EncodingCode = E::ME_QUOTED_PRINTABLE;
    part.DecodedLines = text;
    part.EncodePart();
    return part.PartBody;
}

TEST(TMimePart, QuotedPrintableCutting) {
    const std::string a77(77, 'a');
    EXPECT_EQ(QpBody(a77), (LineList{a77}));
    // 78 characters are cut: without space or "=" the cut takes all 78, nothing remains.
    const std::string a78(78, 'a');
    EXPECT_EQ(QpBody(a78), (LineList{a78}));
    // A 39 + 1 + 38 = 78 character line with a space at index 39 is cut before the space: the
    // first line ends in a soft break, and the second line starts with the space.
    EXPECT_EQ(QpBody(std::string(39, 'a') + " " + std::string(38, 'b')),
              (LineList{std::string(39, 'a') + "=", " " + std::string(38, 'b')}));
    // Longer: 78 characters and the soft break, 79 in all.
    EXPECT_EQ(QpBody(a78 + "bc"), (LineList{a78 + "=", "bc"}));
    // A space inside the limit: the cut falls before it and the next line starts with it.
    const std::string words = std::string(50, 'a') + " " + std::string(40, 'b');
    EXPECT_EQ(QpBody(words), (LineList{std::string(50, 'a') + "=", " " + std::string(40, 'b')}));
    // An escape is never split: the cut falls before the "=".
    const std::string escaped = std::string(76, 'a') + "\xE9" + "bc";
    EXPECT_EQ(QpBody(escaped), (LineList{std::string(76, 'a') + "=", "=E9bc"}));
    // Trailing spaces stay literal; lines split at CR LF, LF and CR; empty lines survive.
    EXPECT_EQ(QpBody("fim   \r\n\r\nx\ny\rz\r\n"), (LineList{"fim   ", "", "x", "y", "z"}));
    // The tab and the "=" are escaped as =09 and =3D, unlike the literal trailing spaces above.
    // The final CR LF closes the line without adding an empty last line.
    EXPECT_EQ(QpBody("tab\t=\r\n"), (LineList{"tab=09=3D"}));
}

TEST(TMimePart, TextBodiesAreConvertedAndMarked) {
    TMimePart part;
    part.SetPrimary("text");
    part.EncodingCode = E::ME_QUOTED_PRINTABLE;
    part.TargetCharset = TCharsetCode::CP1252;
    part.CharsetCode = TCharsetCode::UTF_8;
    part.DecodedLines = "Ol\xE1\r\n";
    part.EncodePart();
    // The body is read as TargetCharset and written as CharsetCode, so the single CP1252 byte E1
    // becomes the two bytes C3 A1. The UTF-8 byte-order mark goes in front, and all of it is
    // escaped as quoted-printable.
    EXPECT_EQ(part.PartBody, (LineList{"=EF=BB=BFOl=C3=A1"}));
    // Equal codes: no conversion, the mark all the same.
    part.TargetCharset = TCharsetCode::UTF_8;
    part.DecodedLines = "Ol\xC3\xA1\r\n";
    part.EncodePart();
    EXPECT_EQ(part.PartBody, (LineList{"=EF=BB=BFOl=C3=A1"}));
    // 7bit bodies are neither converted nor marked.
    part.EncodingCode = E::ME_7BIT;
    part.EncodePart();
    EXPECT_EQ(part.PartBody, (LineList{"Ol\xC3\xA1"}));
}

TEST(TMimePart, BinaryQuotedPrintableAndUuBecomeOtherForms) {
    TMimePart part;
    part.SetPrimary("application");
    part.EncodingCode = E::ME_QUOTED_PRINTABLE;
    part.DecodedLines = "a\r\nb";
    part.EncodePart();
    // A binary part in quoted-printable is not split at CR LF: the break is escaped inside one
    // line, which ends in a soft break "=".
    EXPECT_EQ(part.PartBody, (LineList{"a=0D=0Ab="}));
    part.EncodingCode = E::ME_UU;
    part.EncodePart();
    // ME_UU on a binary part is replaced by base64, which changes EncodingCode itself. Encoding()
    // then reports the lowercase "base64", although SetEncoding accepted "Base64".
    EXPECT_EQ(part.EncodingCode, E::ME_BASE64);
    EXPECT_EQ(part.Encoding(), "base64");
    EXPECT_EQ(part.PartBody, (LineList{"YQ0KYg=="}));
}

TEST(TMimePart, HeaderLines) {
    TMimePart part;
    part.MimeTypeFromExt("Relat\xF3rio (maio).pdf");
    part.TargetCharset = TCharsetCode::CP1252;
    part.FileName = "Relat\xF3rio (maio).pdf";
    part.EncodingCode = E::ME_BASE64;
    part.Disposition = "Attachment";
    part.Description = "Relat\xF3rio";  // written as is
    part.ContentID = "<logo>";
    part.EncodePartHeader();
    // A file name with a non-ASCII byte or parentheses becomes a quoted Q encoded word in
    // ISO-8859-1, with the space as "_" and the parentheses escaped. The same value appears in
    // both name= and FileName=, and the disposition is written in lowercase.
    const std::string name = "\"=?ISO-8859-1?Q?Relat=F3rio_=28maio=29.pdf?=\"";
    EXPECT_EQ(part.Headers, (LineList{"Content-type: application/PDF; name=" + name,
                                      "Content-Transfer-Encoding: Base64", "Content-ID: <logo>",
                                      "Content-Disposition: attachment; FileName=" + name,
                                      "Content-Description: Relat\xF3rio"}));
    TMimePart plain;
    plain.FileName = "nota_fiscal-01.txt";
    plain.EncodePartHeader();
    // A part with no settings is expected to write the charset ISO-8859-1 and the 7bit encoding
    // line, and a plain ASCII file name is only quoted.
    EXPECT_EQ(plain.Headers,
              (LineList{"Content-type: /plain; charset=ISO-8859-1; name=\"nota_fiscal-01.txt\"",
                        "Content-Transfer-Encoding: 7bit"}));
    TMimePart multi;
    multi.SetPrimary("message");
    multi.EncodePartHeader();
    // A message part gets the secondary rfc822 and no transfer-encoding line.
    EXPECT_EQ(multi.Headers, (LineList{"Content-type: message/rfc822"}));
}

TEST(TMimePart, HeaderFolding) {
    TMimePart part;
    part.SetPrimary("Multipart");
    part.Secondary = "alternative";
    part.Boundary = "0000ABCD_12345678_Lumetra_boundary";
    part.EncodePartHeader();
    part.Headers.Add("X-Id:" + std::string(100, 'x'));  // no usable space: not folded
    part.Headers.Add("Subject: " + std::string(100, 'x'));
    part.Headers.Add("X-Long: " + std::string(60, 'a') + " " + std::string(30, 'b'));
    part.Headers.Add("X-Bad: one\r\nBcc: injected@example.com");
    // ComposeParts writes the headers into Lines. The content type folds at "; ". Subject (9 + 100
    // characters) folds at its only space, and X-Long folds at its last space within the limit. A
    // CR LF inside a value becomes two spaces, so it cannot start a header line of its own. With
    // no subparts, an empty line and the closing boundary follow.
    part.ComposeParts();
    EXPECT_EQ(part.Lines,
              (LineList{"Content-type: Multipart/alternative;",
                        " boundary=\"0000ABCD_12345678_Lumetra_boundary\"",
                        "X-Id:" + std::string(100, 'x'), "Subject:", " " + std::string(100, 'x'),
                        "X-Long: " + std::string(60, 'a'), " " + std::string(30, 'b'),
                        "X-Bad: one  Bcc: injected@example.com", "",
                        "--0000ABCD_12345678_Lumetra_boundary--"}));
}

TEST(MimeUtils, LastPosWithin) {
    // Positions are one-based, and 0 means no match. In "a=b=c" the last "=" within 5 characters
    // is the fourth character; within 3 it is the second. A match must end inside the limit to
    // count.
    EXPECT_EQ(LastPosWithin("=", "a=b=c", 5), 4u);
    EXPECT_EQ(LastPosWithin("=", "a=b=c", 3), 2u);
    EXPECT_EQ(LastPosWithin("; ", "a; b", 3), 2u);
    EXPECT_EQ(LastPosWithin("; ", "a; b", 2), 0u);  // must lie wholly within the limit
    EXPECT_EQ(LastPosWithin(" ", "abc", 3), 0u);
}

}  // namespace
}  // namespace lmv::mail
