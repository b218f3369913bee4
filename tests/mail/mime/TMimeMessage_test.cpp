// Whole messages: the plain-text message with attachments that the mail component composes,
// an HTML message with an inline image, header lines, folding, repeated encoding, and a real
// reader (Python's email package) reading our bytes back.
#include <gtest/gtest.h>

#include <sstream>

#include "FakeClock.h"
#include "MailReader.h"
#include "TempFolder.h"
#include "mail/TMailSender.h"
#include "mail/mime/TMimeMessage.h"
#include "mail/mime/codecs.h"
#include "mail/net/digests.h"
#include "mail/mime/mimeutils.h"
#include "platform/textfile.h"

namespace lmv::mail {
namespace {

using C = TCharsetCode;

// Builds a message the way the mail component does on the program's paths: UTF-8 message
// charset, texts held in Windows-1252, a "mixed" root, the text part, then the files.
class ComposedMessage : public ::testing::Test {
protected:
    void SetUp() override { folder_ = std::make_unique<test::TempFolder>(); }

    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder_->Folder() + name;
        platform::WriteFileBytes(path, bytes);
        return path;
    }

    // The text part as the mail component adds it.
    static void AddComponentText(TMimeMessage& m, TMimePart* root, const std::string& bodyUtf8) {
        // The part is added with the "plain" subtype, the "Message text" description and UTF-8
        // text, as TMailSender adds its body.
        AddComponentTextPart(m, root, bodyUtf8, "plain", "Message text", C::UTF_8);
    }

    // The lines with the root boundary written as "BOUNDARY".
    static std::vector<std::string> WithPlaceholder(const LineList& lines,
                                                    const std::string& boundary) {
        std::vector<std::string> out;
        for (auto line : lines) {
            std::string s(line);
            // Every occurrence is replaced, because a boundary appears in many lines, both opening
            // and closing ones.
            for (auto at = s.find(boundary); at != std::string::npos; at = s.find(boundary))
                s.replace(at, boundary.size(), "BOUNDARY");
            out.push_back(s);
        }
        return out;
    }

    // What Python's email package reads from the message.
    std::string ReadWithPython(const LineList& lines) {
        int status = -1;
        std::string output =
            test::ReadBackWithPython(WriteFile("message.eml", lines.Text()), &status);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    // The fake clock fixes "now", so every Date header is predictable; that is Tue, 15 Dec 2026
    // 10:00:00 -0300 unless the test changes it.
    test::FakeClock clock_;
    std::unique_ptr<test::TempFolder> folder_;
};

TEST_F(ComposedMessage, PlainTextWithAttachmentsOfTheProgramsPaths) {
    TMimeMessage m;
    m.Clear();
    m.Header->CharsetCode = C::UTF_8;
    m.Header->Priority = TMessPriority::MP_unknown;
    m.Header->From = "\"envio_auto@lumetra.com.br\" <envio_auto@lumetra.com.br>";
    m.Header->ToList = {"\"ana@cliente.com.br\" <ana@cliente.com.br>"};
    m.Header->CCList = {"bruno@cliente.com.br", "carla@cliente.com.br"};
    m.Header->Subject = "Relat\xC3\xB3rio do dia 05/02/2024";
    m.Header->XMailer = "lumetra Monitor Velos - MailSender";
    TMimePart* root = m.AddPartMultipart("mixed", nullptr);
    AddComponentText(m, root, "Segue o relat\xC3\xB3rio.\r\nAtenciosamente\r\n");
    const std::string pdf = WriteFile("NF 001.pdf", std::string(60, '\x25'));
    TMimePart* file = m.AddPartBinaryFromFile(pdf, root);
    file->Description = "NF 001.pdf";
    file->EncodePartHeader();
    m.EncodeMessage();

    // Names are quoted encoded words even when plain ASCII; "_" and "@" become =5F and =40 in the
    // Q form.
    const std::vector<std::string> expected = {
        // 84 characters: folded at the last space within the limit
        "From: \"=?ISO-8859-1?Q?envio=5Fauto=40lumetra.com.br?=\"",
        " <envio_auto@lumetra.com.br>",
        "To: \"=?ISO-8859-1?Q?ana=40cliente.com.br?=\" <ana@cliente.com.br>",
        "Subject: =?ISO-8859-1?Q?Relat=F3rio_do_dia_05=2F02=2F2024?=",
        "Date: Tue, 15 Dec 2026 10:00:00 -0300",
        "CC: bruno@cliente.com.br, carla@cliente.com.br",
        "MIME-Version: 1.0 (produced by Lumetra)",
        "X-mailer: lumetra Monitor Velos - MailSender",
        "Content-type: Multipart/mixed; boundary=\"BOUNDARY\"",
        "Content-Description: Multipart message",
        "",
        "--BOUNDARY",
        "Content-type: text/plain; charset=UTF-8",
        "Content-Transfer-Encoding: Quoted-printable",
        "Content-Disposition: inline",
        "Content-Description: Message text",
        "",
        "=EF=BB=BFSegue o relat=C3=B3rio.",
        "Atenciosamente",
        "--BOUNDARY",
        "Content-type: application/PDF; name=\"NF 001.pdf\"",
        "Content-Transfer-Encoding: Base64",
        "Content-Disposition: attachment; FileName=\"NF 001.pdf\"",
        "Content-Description: NF 001.pdf",
        "",
        "JSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUlJSUl",
        "JSUlJSUl",
        "--BOUNDARY--",
    };
    // The root boundary is 34 characters long; the test then swaps it for "BOUNDARY" to compare
    // the lines.
    EXPECT_EQ(m.MessagePart.Boundary.size(), 34u);
    EXPECT_EQ(WithPlaceholder(m.Lines, m.MessagePart.Boundary), expected);
}

TEST_F(ComposedMessage, HtmlWithInlineImage) {
    TMimeMessage m;
    m.Header->CharsetCode = C::UTF_8;
    m.Header->From = "loja@example.com";
    m.Header->ToList = {"cliente@example.com"};
    m.Header->Subject = "Oferta";
    TMimePart* root = m.AddPartMultipart("alternative", nullptr);
    m.AddPartText({"Veja a oferta."}, root);
    TMimePart* related = m.AddPartMultipart("related", root);
    m.AddPartHTML({"<p>Pre\xE7o <img src=\"cid:logo.png\"></p>"}, related);
    std::istringstream image(std::string("\x89PNG\r\n", 6));
    m.AddPartHTMLBinary(image, "logo.png", "<logo.png>", related);
    m.EncodeMessage();

    // Both boundaries are replaced by fixed words, "BOUNDARY" for the root and "INNER" for the
    // related part, so the nested tree can be compared line by line.
    std::vector<std::string> lines = WithPlaceholder(m.Lines, root->Boundary);
    for (auto& line : lines)
        if (auto at = line.find(related->Boundary); at != std::string::npos)
            line.replace(at, related->Boundary.size(), "INNER");
    const std::vector<std::string> expected = {
        "From: loja@example.com",
        "To: cliente@example.com",
        "Subject: Oferta",
        "Date: Tue, 15 Dec 2026 10:00:00 -0300",
        "MIME-Version: 1.0 (produced by Lumetra)",
        "X-mailer: lumetra Monitor Velos",
        "Content-type: Multipart/alternative;",
        " boundary=\"BOUNDARY\"",
        "Content-Description: Multipart message",
        "",
        "--BOUNDARY",
        "Content-type: text/plain; charset=ISO-8859-1",
        "Content-Transfer-Encoding: Quoted-printable",
        "Content-Disposition: inline",
        "Content-Description: Message text",
        "",
        "Veja a oferta.",
        "--BOUNDARY",
        "Content-type: Multipart/related;",
        " boundary=\"INNER\"",
        "Content-Description: Multipart message",
        "",
        "--INNER",
        "Content-type: text/html; charset=UTF-8",
        "Content-Transfer-Encoding: Quoted-printable",
        "Content-Disposition: inline",
        "Content-Description: HTML text",
        "",
        "=EF=BB=BF<p>Pre=C3=A7o <img src=3D\"cid:logo.png\"></p>",
        "--INNER",
        "Content-type: image/PNG; name=\"logo.png\"",
        "Content-Transfer-Encoding: Base64",
        "Content-ID: <logo.png>",
        "Content-Disposition: inline; FileName=\"logo.png\"",
        "Content-Description: Included file: logo.png",
        "",
        "iVBORw0K",
        "--INNER--",
        "--BOUNDARY--",
    };
    EXPECT_EQ(lines, expected);
    // Two boundaries made one after the other differ in their first eight characters.
    EXPECT_NE(root->Boundary.substr(0, 8), related->Boundary.substr(0, 8));
}

TEST_F(ComposedMessage, HeaderLinesByField) {
    struct Case {
        TMessPriority priority;
        std::vector<std::string> lines;
    };
    // Normal and unknown priority add no lines; low and high add three lines each, placed after
    // X-mailer.
    const Case cases[] = {
        {TMessPriority::MP_unknown, {}},
        {TMessPriority::MP_normal, {}},
        {TMessPriority::MP_low,
         {"Priority: non-urgent", "X-Priority: 5", "X-MSMAIL-Priority: low"}},
        {TMessPriority::MP_high, {"Priority: urgent", "X-Priority: 1", "X-MSMAIL-Priority: High"}},
    };
    for (const auto& c : cases) {
        TMessageHeader header;
        header.Priority = c.priority;
        // The existing line stays last, so the header lines are placed before it.
        LineList lines{"Content-type: text/plain"};
        header.EncodeHeaders(lines);
        std::vector<std::string> expected = {"From: ", "Date: Tue, 15 Dec 2026 10:00:00 -0300",
                                             "MIME-Version: 1.0 (produced by Lumetra)",
                                             "X-mailer: lumetra Monitor Velos"};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("Content-type: text/plain");
        EXPECT_EQ(lines.ToVector(), expected) << static_cast<int>(c.priority);
    }

    TMessageHeader header;
    header.CharsetCode = C::CP1252;
    header.Organization = "Lumetra S/A";
    // The blanks are trimmed and the ID gets angle brackets. Reply-To keeps only the bare address
    // of the first entry, and the empty custom header is dropped.
    header.MessageID = "  abc@host  ";
    header.ReplyTo = "\"Suporte\" <suporte@example.com>, <outro@example.com>";
    header.CustomHeaders = {"X-Job: ENVIO01", "", "Disposition-Notification-To: a@b.c"};
    header.Date = {2024, 2, 5, 9, 3, 7, 0};
    LineList lines;
    header.EncodeHeaders(lines);
    EXPECT_EQ(lines.ToVector(),
              (std::vector<std::string>{"From: ", "Date: Mon, 5 Feb 2024 09:03:07 -0300",
                                        "Organization: =?ISO-8859-1?Q?Lumetra_S=2FA?=",
                                        "MIME-Version: 1.0 (produced by Lumetra)",
                                        "X-mailer: lumetra Monitor Velos", "Message-ID: <abc@host>",
                                        "Reply-To: suporte@example.com", "X-Job: ENVIO01",
                                        "Disposition-Notification-To: a@b.c"}));
    // Clear unsets the date but keeps CharsetCode.
    header.Clear();
    EXPECT_FALSE(header.HasDate());
    EXPECT_EQ(header.CharsetCode, C::CP1252);
}

TEST_F(ComposedMessage, DatesAndZones) {
    // A positive bias in minutes gives a zone west of UTC: 180 gives -0300, 210 gives -0330 and
    // -330 gives +0530.
    const std::tuple<platform::DateTime, int, std::string> cases[] = {
        {{2024, 2, 5, 9, 3, 7, 0}, 180, "Mon, 5 Feb 2024 09:03:07 -0300"},
        {{2000, 2, 29, 23, 59, 59, 0}, 0, "Tue, 29 Feb 2000 23:59:59 +0000"},
        {{2026, 1, 1, 0, 0, 0, 0}, -330, "Thu, 1 Jan 2026 00:00:00 +0530"},
        {{1999, 12, 31, 12, 0, 0, 0}, 210, "Fri, 31 Dec 1999 12:00:00 -0330"},
    };
    for (const auto& [time, bias, text] : cases) {
        clock_.SetBias(bias);
        EXPECT_EQ(MailDate(time), text);
    }
}

TEST_F(ComposedMessage, FoldedToListAndEmptyHeader) {
    TMimeMessage m;
    m.Header->ToList = {"primeiro.destinatario@example.com", "segundo.destinatario@example.com",
                        "terceiro@example.com"};
    m.AddPartTextEx({"corpo"}, nullptr, C::ISO_8859_1, true, TMimeEncoding::ME_7BIT);
    m.EncodeMessage();
    // Lines[0] is "From: ". The To line is folded after the second comma, and the third address
    // goes on a continuation line that starts with a blank.
    EXPECT_EQ(m.Lines[1],
              "To: primeiro.destinatario@example.com, segundo.destinatario@example.com,");
    EXPECT_EQ(m.Lines[2], " terceiro@example.com");

    TMimeMessage empty;
    empty.EncodeMessage();
    // A message with no parts still gets the fixed header lines, followed by one empty line.
    EXPECT_EQ(empty.Lines.ToVector(),
              (std::vector<std::string>{"From: ", "Date: Tue, 15 Dec 2026 10:00:00 -0300",
                                        "MIME-Version: 1.0 (produced by Lumetra)",
                                        "X-mailer: lumetra Monitor Velos", ""}));
}

TEST_F(ComposedMessage, EncodingTwiceGivesTheSameLinesAndKeepsTheDate) {
    TMimeMessage m;
    m.Header->Subject = "Teste";
    TMimePart* root = m.AddPartMultipart("mixed", nullptr);
    m.AddPartText({"um", "dois"}, root);
    m.AddPartBinary(std::string(100, 'z'), "dados.bin", root);
    m.EncodeMessage();
    const std::string first = m.Lines.Text();
    clock_.Set({2027, 1, 1, 8, 0, 0, 0});
    // Encoding again after the clock has moved gives the same text, because the first encoding
    // stored the date.
    m.EncodeMessage();
    EXPECT_EQ(m.Lines.Text(), first);
    EXPECT_NE(first.find("Date: Tue, 15 Dec 2026"), std::string::npos);
    // Clearing unsets the date: the next message is stamped anew.
    m.Clear();
    EXPECT_TRUE(m.Lines.empty());
    // After Clear the date is unset, so encoding stamps the clock's new time.
    m.EncodeMessage();
    EXPECT_NE(m.Lines.Text().find("Date: Fri, 1 Jan 2027 08:00:00"), std::string::npos);
}

TEST_F(ComposedMessage, UnreadableFileLeavesTheTreeAsItWas) {
    TMimeMessage m;
    TMimePart* root = m.AddPartMultipart("mixed", nullptr);
    m.AddPartText({"texto"}, root);
    EXPECT_THROW(m.AddPartBinaryFromFile(folder_->Folder() + "missing.pdf", root),
                 platform::FileError);
    EXPECT_THROW(m.AddPartTextFromFile(folder_->Folder() + "missing.txt", root),
                 platform::FileError);
    // Both failed reads leave only the text part under the root.
    EXPECT_EQ(root->GetSubPartCount(), 1);
}

TEST_F(ComposedMessage, EmptyAttachmentHasNoBodyLine) {
    TMimeMessage m;
    TMimePart* root = m.AddPartMultipart("mixed", nullptr);
    m.AddPartBinary(std::string(), "vazio.txt", root);
    m.EncodeMessage();
    const auto lines = WithPlaceholder(m.Lines, root->Boundary);
    ASSERT_GE(lines.size(), 2u);
    // The blank line that ends the part header is followed directly by the closing boundary,
    // because an empty attachment has no encoded line.
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "--BOUNDARY--");
}

TEST_F(ComposedMessage, PythonReadsPortugueseTextsNamesAndAttachments) {
    TMimeMessage m;
    m.Header->CharsetCode = C::UTF_8;
    m.Header->From = "\"Jo\xC3\xA3o Ant\xC3\xB4nio (Financeiro)\" <joao@lumetra.com.br>";
    m.Header->ToList = {"\"ana.paula@cliente.com.br\" <ana.paula@cliente.com.br>",
                        "\"Concei\xC3\xA7\xC3\xA3o, Maria\" <maria@cliente.com.br>",
                        "\"O'Brien & Filhos; Ltda.\" <obrien@cliente.com.br>"};
    m.Header->CCList = {"copia@cliente.com.br"};
    m.Header->Subject =
        "Relat\xC3\xB3rio de Execu\xC3\xA7\xC3\xA3o do monitor de arquivos - envio "
        "autom\xC3\xA1tico 05/02/2024";
    TMimePart* root = m.AddPartMultipart("mixed", nullptr);
    // The 90 dashes, the blanks before the line break and the tab are all read back unchanged
    // through quoted-printable.
    const std::string body =
        "Bom dia,\r\nSegue em anexo a rela\xC3\xA7\xC3\xA3o de cobran\xC3\xA7"
        "as = 100%.\r\n" +
        std::string(90, '-') + " fim   \r\n\tRecife, S\xC3\xA3o Paulo\r\n";
    AddComponentText(m, root, body);
    std::string pdf;
    // 7 and 256 have no common factor, so the first 256 values of i * 7 % 256 cover every byte
    // value; the 5000 bytes are then checked by MD5.
    for (int i = 0; i < 5000; ++i) pdf.push_back(static_cast<char>(i * 7 % 256));
    m.AddPartBinaryFromFile(WriteFile("Nota n\xBA 1 (c\xF3pia).pdf", pdf), root);
    m.AddPartBinary(std::string(), "vazio.zip", root);
    m.EncodeMessage();

    const std::string expected =
        "subject: 'Relatório de Execução do monitor de arquivos - envio automático "
        "05/02/2024'\n"
        "from: 'João Antônio (Financeiro)' 'joao@lumetra.com.br'\n"
        "to: 'ana.paula@cliente.com.br' 'ana.paula@cliente.com.br'\n"
        "to: 'Conceição, Maria' 'maria@cliente.com.br'\n"
        "to: \"O'Brien & Filhos; Ltda.\" 'obrien@cliente.com.br'\n"
        "cc: '' 'copia@cliente.com.br'\n"
        // The line break before a boundary belongs to the boundary, so the reader sees the
        // text without its final break.
        "text: text/plain '\\ufeffBom dia,\\nSegue em anexo a relação de cobranças = 100%.\\n" +
        std::string(90, '-') + " fim   \\n\\tRecife, São Paulo'\n" +
        "file: 'Nota nº 1 (cópia).pdf' application/pdf 5000 " + HexLower(Md5Digest(pdf)) + "\n" +
        "file: 'vazio.zip' application/zip 0 d41d8cd98f00b204e9800998ecf8427e\n";
    EXPECT_EQ(ReadWithPython(m.Lines), expected);
}

}  // namespace
}  // namespace lmv::mail
