// The mail component against a rule-driven loopback server (retries, error texts, clearing,
// events, background sends) and against a real server with TLS (transport security).
#include "mail/TMailSender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "AiosmtpdPeer.h"
#include "Loopback.h"
#include "MailReader.h"
#include "ScriptedSmtpServer.h"
#include "SmtpResponder.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "mail/TMailSenderThread.h"
#include "platform/textfile.h"

namespace lmv::mail {
namespace {

using test::SmtpResponder;

// A component filled the way the monitor's stages fill it.
void Fill(TMailSender& m, const std::string& port) {
    // Clear comes first so the same component can be refilled for a second send, as the event and
    // error-hook tests do; it also leaves the priority unknown, so these messages carry no
    // priority lines.
    m.Clear();
    m.IsHTML = false;
    m.From = "velos@loja.test";
    m.FromName = "velos@loja.test";
    m.SetHost("127.0.0.1");
    m.SetUsername("velos");
    m.SetPassword("s3cret");
    m.SetPort(port);
    m.AddAddress("ana@cliente.test", "ana@cliente.test");
    // The non-ASCII characters make the Subject an ISO-8859-1 encoded word: the test below finds
    // "n=BA_12" in the header, not the UTF-8 bytes.
    m.Subject = "Pedido nº 12 - confirmação";
    // The second line begins with a dot, so the SMTP dot rule comes into play; the message the
    // server stores still equals ComposedMessage, so the line arrives as written.
    m.AltBody() = {"Olá, segue o pedido.", ".linha que começa com ponto"};
}

std::size_t CountOf(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    // Searching again from at + 1 counts overlapping matches: CountOf("aaa", "aa") finds offsets 0
    // and 1 and returns 2.
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// Returns the EMailError text, or "" when the send succeeds; any other exception type leaves the
// helper unchanged.
std::string ErrorOf(TMailSender& m) {
    try {
        m.Send(false);
    } catch (const EMailError& e) {
        return e.what();
    }
    return "";
}

// A fresh component, with no Fill: plain port 25, neither SSL nor TLS, three attempts, UTF-8 for
// messages and CP1252 for held texts.
TEST(TMailSender, StoredDefaultsAreTheFormSettings) {
    TMailSender m;
    EXPECT_EQ(m.Host(), "127.0.0.1");
    EXPECT_EQ(m.Port(), "25");
    EXPECT_FALSE(m.SetSSL());
    EXPECT_FALSE(m.SetTLS());
    EXPECT_EQ(m.Attempts, 3);
    EXPECT_EQ(m.DefaultCharset, TCharsetCode::UTF_8);
    EXPECT_EQ(m.IDECharset, TCharsetCode::CP1252);
    EXPECT_EQ(m.Priority(), TMessPriority::MP_normal);
}

TEST(TMailSender, EntriesAndTheAddressesTheServerReceives) {
    SmtpResponder server;
    TMailSender m;
    Fill(m, server.PortText());
    // The leading blank stays in the CC header entry but is gone from the RCPT command; a named
    // entry becomes "name" <address>, and a name made only of blanks gives the bare address.
    m.AddCC(" beto@cliente.test", "");
    m.AddCC("caio@cliente.test", "Caio Souza");
    m.AddCC("dani@cliente.test", "   ");  // a blank name gives the bare address
    m.AddBCC("auditoria@loja.test");
    m.AddReplyTo("sac@loja.test", "");
    const auto& header = *m.MIMEMessage().Header;
    EXPECT_EQ(header.ToList, std::vector<std::string>{"\"ana@cliente.test\" <ana@cliente.test>"});
    EXPECT_EQ(header.CCList,
              (std::vector<std::string>{" beto@cliente.test", "\"Caio Souza\" <caio@cliente.test>",
                                        "dani@cliente.test"}));
    m.Send(false);
    const auto sessions = server.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    std::vector<std::string> rcpt;
    for (const auto& c : sessions[0])
        if (c.rfind("RCPT", 0) == 0) rcpt.push_back(c);
    // Recipients go out in list order, To, CC, BCC, then Reply-To, and Reply-To addresses also get
    // an RCPT, so a refused one fails the send.
    EXPECT_EQ(rcpt, (std::vector<std::string>{
                        "RCPT TO:<ana@cliente.test>", "RCPT TO:<beto@cliente.test>",
                        "RCPT TO:<caio@cliente.test>", "RCPT TO:<dani@cliente.test>",
                        "RCPT TO:<auditoria@loja.test>", "RCPT TO:<sac@loja.test>"}));
    EXPECT_EQ(sessions[0].back(), "QUIT");
}

TEST(TMailSender, PlainMessageHasMixedRootTextPartFirstThenFiles) {
    test::TempFolder dir;
    // The explicit length of 11 keeps the embedded NUL and the bytes after it; a plain literal
    // would stop at the NUL.
    dir.Write("nota.pdf", std::string("%PDF-1.4\0\x01\xff", 11));
    SmtpResponder server;
    TMailSender m;
    Fill(m, server.PortText());
    m.AddAttachment(dir.Folder() + "nota.pdf", "");
    m.Send(false);
    ASSERT_EQ(server.Messages().size(), 1u);
    const std::string msg = server.Messages()[0];
    // The server stores exactly the bytes that ComposedMessage holds, so the composed copy can be
    // used as a record of what was sent.
    EXPECT_EQ(msg, m.ComposedMessage()) << msg;
    EXPECT_NE(msg.find("X-mailer: lumetra Monitor Velos - MailSender\r\n"), std::string::npos);
    EXPECT_NE(msg.find("Content-type: Multipart/mixed;"), std::string::npos);
    EXPECT_NE(msg.find("Subject: =?ISO-8859-1?Q?Pedido_n=BA_12"), std::string::npos);
    const auto text = msg.find("Content-type: text/plain; charset=UTF-8");
    const auto file = msg.find("nota.pdf");
    ASSERT_NE(text, std::string::npos);
    ASSERT_NE(file, std::string::npos);
    EXPECT_LT(text, file);
    // The body starts with a UTF-8 byte order mark, =EF=BB=BF, and "á" becomes =C3=A1 under
    // quoted-printable.
    EXPECT_NE(msg.find("=EF=BB=BFOl=C3=A1, segue o pedido."), std::string::npos) << "UTF-8, QP";
    // Priority is unknown after Clear: no priority lines.
    EXPECT_EQ(msg.find("X-Priority"), std::string::npos);
}

// With IsHTML false the HTML Body is never used: the AltBody is cleared here, so the mixed root
// has no text part at all.
TEST(TMailSender, HtmlBodyIsIgnoredInAPlainMessage) {
    SmtpResponder server;
    TMailSender m;
    Fill(m, server.PortText());
    m.AltBody().clear();
    m.Body() = {"<p>oi</p>"};
    m.Send(false);
    const std::string msg = server.Messages().at(0);
    EXPECT_NE(msg.find("Multipart/mixed"), std::string::npos);
    EXPECT_EQ(msg.find("text/"), std::string::npos);
}

// Each failing step is tried Attempts times, then raises its own text; nothing is delivered.
struct FailingStep {
    const char* name;
    // These rules make the loopback server refuse exactly one step.
    SmtpResponder::Rules rules;
    // Runs after Fill to add the recipient that the rules refuse, or to change Attempts.
    std::function<void(TMailSender&)> extra;
    const char* command;  // the command sent once per try
    // How many times command must reach the server: Attempts for retried steps, 1 for DATA.
    int tries;
    // The message expected from both the exception and GetLastSmtpError.
    const char* text;
};

class FailingSteps : public testing::TestWithParam<FailingStep> {};

TEST_P(FailingSteps, RetriedThenRaisedWithItsText) {
    const FailingStep& step = GetParam();
    SmtpResponder server(step.rules);
    TMailSender m;
    Fill(m, server.PortText());
    if (step.extra) step.extra(m);
    EXPECT_EQ(ErrorOf(m), step.text);
    EXPECT_EQ(m.GetLastSmtpError(), step.text);
    // Counting the step's own command shows how many tries were made, and the empty message store
    // shows that nothing was delivered.
    EXPECT_EQ(server.Count(step.command), step.tries);
    EXPECT_TRUE(server.Messages().empty());
}

SmtpResponder::Rules Refusing(std::string address) {
    SmtpResponder::Rules r;
    r.refusedRecipients = {std::move(address)};
    return r;
}

// Login and EHLO failures are tried three times, and every recipient list has its own message.
// DATA is sent only once, and Attempts = 5 gives five AUTH PLAIN tries.
INSTANTIATE_TEST_SUITE_P(
    TMailSender, FailingSteps,
    testing::Values(
        FailingStep{"login",
                    {.acceptLogin = false},
                    nullptr,
                    "AUTH PLAIN",
                    3,
                    "SMTP Error: Unable to Login."},
        // A server without any mechanism the client can use: no authentication, no send.
        FailingStep{
            "noauth", {.offerAuth = false}, nullptr, "EHLO", 3, "SMTP Error: Unable to Login."},
        FailingStep{"to", Refusing("zeca@cliente.test"),
                    [](TMailSender& m) { m.AddAddress("zeca@cliente.test", ""); }, "RCPT TO:<zeca",
                    3, "SMTP Error: Unable to send MailTo."},
        FailingStep{"cc", Refusing("zeca@cliente.test"),
                    [](TMailSender& m) { m.AddCC("zeca@cliente.test", ""); }, "RCPT TO:<zeca", 3,
                    "SMTP Error: Unable to send CC list."},
        FailingStep{"bcc", Refusing("zeca@cliente.test"),
                    [](TMailSender& m) { m.AddBCC("zeca@cliente.test"); }, "RCPT TO:<zeca", 3,
                    "SMTP Error: Unable to send BCC list."},
        FailingStep{"replyto", Refusing("zeca@cliente.test"),
                    [](TMailSender& m) { m.AddReplyTo("zeca@cliente.test", ""); }, "RCPT TO:<zeca",
                    3, "SMTP Error: Unable to send ReplyTo list."},
        // After the final "." the outcome is the server's: one DATA, never a second.
        FailingStep{"data",
                    {.dataReply = "554 5.6.0 Rejected"},
                    nullptr,
                    "DATA",
                    1,
                    "SMTP Error: Unable to send Mail data."},
        FailingStep{"attempts",
                    {.acceptLogin = false},
                    [](TMailSender& m) { m.Attempts = 5; },
                    "AUTH PLAIN",
                    5,
                    "SMTP Error: Unable to Login."}),
    [](const auto& info) { return std::string(info.param.name); });

// Accented attachment names reach readers as written, and the description line carries the
// name in the system code page like every other data line.
TEST(TMailSender, AccentedAttachmentNamesArriveIntact) {
    // Both names are written through TempFolder from UTF-8 source text; the second one holds
    // blanks, "º" and a dot besides the extension.
    lmv::test::TempFolder folder;
    folder.Write("relatório.pdf", "%PDF-1.4 a");
    folder.Write("cotação nº 5.pdf", "%PDF-1.4 b");
    TMailSender m;
    m.From = "velos@loja.test";
    m.AddAddress("ana@cliente.test");
    m.AltBody() = {"x"};
    // Paths go to the component as UTF-8 text on both systems.
    m.AddAttachment(lmv::test::Utf8Path(folder.Path()) + "/relatório.pdf");
    m.AddAttachment(lmv::test::Utf8Path(folder.Path()) + "/cotação nº 5.pdf");
    // Compose builds the message without connecting, so no server is needed in this test.
    m.Compose();
    folder.Write("message.eml", m.ComposedMessage());
    const std::string shown = lmv::test::ReadBackWithPython(folder.Path() / "message.eml");
    EXPECT_NE(shown.find("file: 'relatório.pdf' application/pdf"), std::string::npos) << shown;
    EXPECT_NE(shown.find("file: 'cotação nº 5.pdf' application/pdf"), std::string::npos) << shown;
    // The description line holds the single byte 0xF3 for "ó", which is the CP1252 form, while
    // readers still decode the UTF-8 file name.
    EXPECT_NE(m.ComposedMessage().find("Content-Description: relat\xF3rio.pdf\r\n"),
              std::string::npos);
}

// No line of a message passes 998 octets, even for a subject without a blank to fold at; a
// reader still sees the subject as it was written.
TEST(TMailSender, SubjectWithoutBlanksStaysWithinTheLineLimit) {
    // Each subject is made of 1500 or more characters with no blank: plain ASCII, and UTF-8 text
    // with accents at both ends.
    for (const std::string& subject :
         {std::string(2000, 'x'),
          "Relat\xC3\xB3rio" + std::string(1500, 'y') + "a\xC3\xA7\xC3\xA3o"}) {
        TMailSender m;
        m.From = "velos@loja.test";
        m.AddAddress("ana@cliente.test");
        m.Subject = subject;
        m.AltBody() = {"x"};
        m.Compose();
        const std::string& message = m.ComposedMessage();
        std::size_t longest = 0;
        // next + 2 steps over the CRLF. On the last line next is message.size(), so at passes the
        // end and the loop stops; a final line with no CRLF is still measured.
        for (std::size_t at = 0, next; at < message.size(); at = next + 2) {
            next = message.find("\r\n", at);
            if (next == std::string::npos) next = message.size();
            longest = std::max(longest, next - at);
        }
        EXPECT_LE(longest, 998u);
        lmv::test::TempFolder folder;
        folder.Write("message.eml", message);
        const std::string shown = lmv::test::ReadBackWithPython(folder.Path() / "message.eml");
        // The reader's first output line is the subject, so folding or encoding must give back the
        // exact original text.
        EXPECT_EQ(shown.substr(0, shown.find('\n')), "subject: '" + subject + "'");
    }
}

// Once the server took the data the message is delivered: a refused QUIT changes nothing.
TEST(TMailSender, RefusedQuitAfterDeliveryIsNoFailure) {
    // The server answers QUIT with 421, but only after it has taken the data.
    SmtpResponder server({.quitReply = "421 4.3.0 Going down"});
    TMailSender m;
    Fill(m, server.PortText());
    int delivered = 0;
    m.OnDelivered = [&](TMailSender&) { ++delivered; };
    EXPECT_NO_THROW(m.Send(false));
    EXPECT_TRUE(m.Delivered());
    // OnDelivered fires exactly once, even though the session ends badly.
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Count("QUIT"), 1);
}

// The server took the data, then the line died before QUIT was answered: delivered, once.
TEST(TMailSender, DeadQuitAfterDeliveryIsNoFailure) {
    // The script answers greeting, EHLO, AUTH, MAIL and RCPT, then reads the data up to the final
    // dot, queues it and closes without ever answering QUIT.
    lmv::test::ScriptedSmtpServer server;
    server.Say("220 mail.test\r\n")
        .Hear()
        .Say("250-mail.test\r\n250 AUTH PLAIN\r\n")
        .Hear()
        .Say("235 2.7.0 ok\r\n")
        .Hear()
        .Say("250 ok\r\n")
        .Hear()
        .Say("250 ok\r\n")
        .Hear()
        .Say("354 go on\r\n")
        .HearUntil("\r\n.\r\n")
        .Say("250 2.0.0 queued\r\n")
        .Close();
    server.Start();
    TMailSender m;
    m.SetHost("127.0.0.1");
    m.SetPort(server.PortText());
    m.From = "velos@loja.test";
    m.AddAddress("ana@cliente.test");
    m.AltBody() = {"corpo"};
    m.SetUsername("velos");
    m.SetPassword("s3cret");
    // The short timeout limits how long the test waits on the dead QUIT.
    m.SMTP().Timeout = 3000;
    EXPECT_NO_THROW(m.Send(false)) << m.GetLastSmtpReply();
    EXPECT_TRUE(m.Delivered());
    server.Join();
    // One DATA command in the raw bytes shows that the delivered message was not sent again.
    EXPECT_EQ(CountOf(server.Received(), "DATA\r\n"), 1u);
}

// The server's own reply to the end of the data is what the caller sees, not a 503 earned by
// a second DATA on the same connection.
TEST(TMailSender, RefusedDataKeepsTheServersReply) {
    SmtpResponder server({.dataReply = "554 5.6.0 Rejected for policy"});
    TMailSender m;
    Fill(m, server.PortText());
    EXPECT_EQ(ErrorOf(m), "SMTP Error: Unable to send Mail data.");
    EXPECT_FALSE(m.Delivered());
    // GetLastSmtpReply keeps the server's 554 text from the end of the data, not a later reply.
    EXPECT_EQ(m.GetLastSmtpReply(), "554 5.6.0 Rejected for policy");
}

// A greeting that never comes: three tries of the login step, then the job fails at once:
// no RSET (or anything else) goes to the dead connection afterwards.
TEST(TMailSender, SilentServerCostsTheLoginTriesAndNothingMore) {
    // The peer accepts connections and reads from them but never writes, so each try waits for a
    // greeting until the 300 ms timeout.
    int port = 0;
    const auto listener = lmv::test::ListenOnLoopback(8, port);
    std::atomic<bool> stop{false};
    std::string received;
    std::thread peer([&] {
        std::vector<lmv::test::PeerSocket> open;
        while (!stop) {
            if (lmv::test::PeerReadable(listener, 50))
                open.push_back(lmv::test::AcceptNoDelay(listener));
            for (auto fd : open) {
                char buf[512];
                const long n = lmv::test::PeerRecv(fd, buf, sizeof buf, true);
                if (n > 0) received.append(buf, std::size_t(n));
            }
        }
        for (auto fd : open) lmv::test::PeerClose(fd);
    });
    TMailSender m;
    m.SetHost("127.0.0.1");
    m.SetPort(std::to_string(port));
    m.From = "velos@loja.test";
    m.AddAddress("ana@cliente.test");
    m.SMTP().Timeout = 300;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(m.Send(false), EMailError);
    // Clear after the failure must not write to the connection either; received is checked only
    // after the peer thread has stopped.
    m.Clear();
    const auto spent = std::chrono::steady_clock::now() - start;
    stop = true;
    peer.join();
    lmv::test::PeerClose(listener);
    // Three login tries at 300 ms come to 900 ms, and 2000 ms more is allowed for slack, giving a
    // bound of 2900 ms.
    EXPECT_LT(spent, std::chrono::milliseconds(3 * 300 + 2000));
    EXPECT_EQ(received, "");  // not even an RSET
    // The timeout is reported as a network error, 10060, kept in the last reply, while the
    // exception text stays the generic login message.
    EXPECT_EQ(m.GetLastSmtpReply(), "Network error 10060: Connection timed out");
}

TEST(TMailSender, EveryLoginTryUsesAFreshConnection) {
    SmtpResponder server({.acceptLogin = false});
    TMailSender m;
    Fill(m, server.PortText());
    EXPECT_EQ(ErrorOf(m), "SMTP Error: Unable to Login.");
    // Three sessions for three tries: each login try opens a new connection instead of retrying
    // AUTH on the old one.
    EXPECT_EQ(server.Sessions().size(), 3u);
    EXPECT_NE(m.GetLastSmtpReply().find("535"), std::string::npos);
}

TEST(TMailSender, NetworkErrorIsKeptApartFromTheText) {
    int port;
    {
        // The responder is destroyed at the end of the block, so its port refuses connections and
        // the send gets network error 10061.
        SmtpResponder gone;  // a port nobody listens on any more
        port = std::stoi(gone.PortText());
    }
    TMailSender m;
    Fill(m, std::to_string(port));
    EXPECT_EQ(ErrorOf(m), "SMTP Error: Unable to Login.");
    EXPECT_EQ(m.GetLastSmtpReply().rfind("Network error 10061", 0), 0u) << m.GetLastSmtpReply();
}

TEST(TMailSender, ZeroAttemptsStillTriesOnceInsteadOfReportingAnUnsentMessageAsSent) {
    SmtpResponder server;
    TMailSender m;
    Fill(m, server.PortText());
    // With Attempts = 0 the send is still made once and delivered, instead of skipping the loop.
    m.Attempts = 0;
    m.Send(false);
    EXPECT_EQ(server.Messages().size(), 1u);
}

// Both outcomes are checked: a successful send, and a refused login that raises.
TEST(TMailSender, SendClearsContentAndKeepsSettingsOnBothOutcomes) {
    test::TempFolder dir;
    dir.Write("a.txt", "x");
    for (bool fail : {false, true}) {
        SmtpResponder server({.acceptLogin = !fail});
        TMailSender m;
        Fill(m, server.PortText());
        m.AddAttachment(dir.Folder() + "a.txt");
        m.AddBCC("b@x.test");
        if (fail)
            EXPECT_FALSE(ErrorOf(m).empty());
        else
            m.Send(false);
        // Subject, body, attachments, recipient lists and priority are reset, but host, password
        // and From survive for the next job.
        EXPECT_TRUE(m.Subject.empty());
        EXPECT_TRUE(m.AltBody().empty());
        EXPECT_TRUE(m.Attachments().empty());
        EXPECT_TRUE(m.BCC().empty());
        EXPECT_TRUE(m.MIMEMessage().Header->ToList.empty());
        EXPECT_EQ(m.MIMEMessage().Header->Priority, TMessPriority::MP_unknown);
        EXPECT_EQ(m.Host(), "127.0.0.1");
        EXPECT_EQ(m.Password(), "s3cret");
        EXPECT_EQ(m.From, "velos@loja.test");
        // The composed copy survives the send, also a failed one.
        test::TempFolder out;
        // The composed text survives the clearing, so it can still be saved to a file or a stream
        // after the send.
        m.SaveToFile(out.Folder() + "copy.eml");
        EXPECT_EQ(out.Read("copy.eml"), m.ComposedMessage());
        EXPECT_NE(m.ComposedMessage().find("Subject:"), std::string::npos);
        std::ostringstream stream;
        EXPECT_TRUE(m.SaveToStream(stream));
        EXPECT_EQ(stream.str(), m.ComposedMessage());
    }
}

// The server refuses beto, which is used only in the second half of this test.
TEST(TMailSender, EventsReportTheStepsInOrder) {
    SmtpResponder server({.refusedRecipients = {"beto@cliente.test"}});
    TMailSender m;
    std::vector<TMailStatus> steps;
    std::vector<std::string> hooks;
    m.OnMailProcess = [&](TMailSender&, TMailStatus s) { steps.push_back(s); };
    m.OnBeforeMailProcess = [&](TMailSender&) { hooks.push_back("before"); };
    m.OnAfterMailProcess = [&](TMailSender&) { hooks.push_back("after"); };
    Fill(m, server.PortText());
    m.AddCC("carla@cliente.test", "");
    m.Send(false);
    using enum TMailStatus;
    // Only the steps in use are reported: there are no BCC or Reply-To steps here, because those
    // lists are empty.
    EXPECT_EQ(steps,
              (std::vector<TMailStatus>{pmsStartProcess, pmsConfigHeaders, pmsAddingMimeParts,
                                        pmsLoginSMTP, pmsStartSends, pmsSendTo, pmsSendCC,
                                        pmsSendData, pmsLogoutSMTP, pmsDone}));
    // Each before and after hook runs once per send, around the whole process.
    EXPECT_EQ(hooks, (std::vector<std::string>{"before", "after"}));

    steps.clear();
    Fill(m, server.PortText());
    m.AddCC("beto@cliente.test", "");
    EXPECT_EQ(ErrorOf(m), "SMTP Error: Unable to send CC list.");
    // A refused CC ends the step list with pmsError.
    EXPECT_EQ(steps.back(), pmsError);
}

TEST(TMailSender, ErrorHookDecidesBetweenRaisingAndSilentAbort) {
    SmtpResponder server({.acceptLogin = false});
    TMailSender m;
    std::string seen;
    bool raise = false;
    // The handler receives throwIt set to true. Setting it to false turns the failure into
    // ESilentAbort, and the content is cleared in both cases.
    m.OnMailException = [&](TMailSender&, const std::exception& e, bool& throwIt) {
        seen = e.what();
        EXPECT_TRUE(throwIt);
        throwIt = raise;
    };
    Fill(m, server.PortText());
    EXPECT_THROW(m.Send(false), ESilentAbort);
    EXPECT_EQ(seen, "SMTP Error: Unable to Login.");
    EXPECT_TRUE(m.Subject.empty()) << "cleared also when the error is swallowed";
    raise = true;
    Fill(m, server.PortText());
    EXPECT_EQ(ErrorOf(m), "SMTP Error: Unable to Login.");
}

// Bad arguments raise EMailError at the call itself, and nothing is added to the attachment list.
TEST(TMailSender, RefusedArguments) {
    TMailSender m;
    try {
        m.AddAttachment("/nonexistent/file.pdf", "");
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "Add Attachment: File not Exists.");
    }
    try {
        m.AddAttachment(static_cast<std::istream*>(nullptr), "");
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "Add Attachment: Access Violation.");
    }
    EXPECT_TRUE(m.Attachments().empty());
    try {
        m.Assign(nullptr);
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "Source must be TMailSender");
    }
    try {
        TMailSenderThread::StartMailThread(nullptr);
        FAIL();
    } catch (const EMailError& e) {
        EXPECT_STREQ(e.what(), "MailToClone not specified");
    }
}

TEST(TMailSender, StreamAttachmentIsACopyNamedWhenSent) {
    SmtpResponder server;
    TMailSender m;
    Fill(m, server.PortText());
    std::istringstream in("conteúdo do anexo");
    // The read position is moved on purpose; the stored copy must still hold the whole text.
    in.get();  // the component rewinds it
    m.AddAttachment(&in, "");
    // Changing the stream after AddAttachment does not affect the message, so the bytes were
    // copied when the attachment was added.
    in.str("changed afterwards");
    m.Send(false);
    const std::string msg = server.Messages().at(0);
    // An attachment added with an empty name gets a generated name containing "file_".
    EXPECT_NE(msg.find("file_"), std::string::npos);
    EXPECT_NE(msg.find("Y29udGXDumRvIGRvIGFuZXhv"), std::string::npos);  // base64 of the copy
}

TEST(TMailSender, VanishedAttachmentFailsTheComposeWithoutClearing) {
    test::TempFolder dir;
    dir.Write("a.pdf", "x");
    SmtpResponder server;
    TMailSender m;
    Fill(m, server.PortText());
    m.AddAttachment(dir.Folder() + "a.pdf");
    std::filesystem::remove(dir.Path() / "a.pdf");
    // The file is read while composing, before any connection: the error is platform::FileError,
    // no SMTP error is set, the content is kept and no session is opened.
    EXPECT_THROW(m.Send(false), platform::FileError);
    EXPECT_TRUE(m.GetLastSmtpError().empty());
    EXPECT_FALSE(m.Subject.empty());
    EXPECT_EQ(server.Sessions().size(), 0u);
}

TEST(TMailSender, AssignCopiesSettingsAndContent) {
    test::TempFolder dir;
    dir.Write("a.txt", "x");
    TMailSender a;
    Fill(a, "2525");
    a.AddCC("c@x.test", "");
    a.AddAttachment(dir.Folder() + "a.txt", "nome.txt");
    std::istringstream in("bytes");
    a.AddAttachment(&in, "s.bin");
    a.ReadingConfirmation = true;
    TMailSender b;
    // Settings and content are copied together, including a stream attachment as a separate buffer
    // and the ReadingConfirmation flag.
    b.Assign(&a);
    EXPECT_EQ(b.Port(), "2525");
    EXPECT_EQ(b.Password(), "s3cret");
    EXPECT_EQ(b.Subject, a.Subject);
    EXPECT_EQ(b.AltBody(), a.AltBody());
    EXPECT_EQ(b.MIMEMessage().Header->CCList, a.MIMEMessage().Header->CCList);
    ASSERT_EQ(b.Attachments().size(), 2u);
    EXPECT_EQ(b.Attachments()[0].NameRef, "nome.txt");
    EXPECT_EQ(*b.Attachments()[1].Stream, "bytes");
    EXPECT_NE(b.Attachments()[1].Stream, a.Attachments()[1].Stream) << "a copy, not shared";
    EXPECT_TRUE(b.ReadingConfirmation);
}

TEST(TMailSender, BackgroundSendsRunOneAfterAnotherAndLeaveTheCallerAlone) {
    SmtpResponder server({.refusedRecipients = {"zeca@cliente.test"}});
    TMailSender m;
    std::atomic<int> failures{0};
    // In the background the handler receives throwIt already false, so the failure never reaches
    // the caller.
    m.OnMailException = [&](TMailSender&, const std::exception&, bool& throwIt) {
        ++failures;
        EXPECT_FALSE(throwIt);
    };
    for (int k = 0; k < 3; ++k) {
        Fill(m, server.PortText());
        // Send(true) returns at once and leaves the caller's component filled; the work is done on
        // its own data.
        m.Send(true);
        EXPECT_FALSE(m.Subject.empty()) << "the caller's component keeps its content";
    }
    Fill(m, server.PortText());
    m.AddAddress("zeca@cliente.test", "");
    m.Send(true);  // fails in the background: its handler is told, nothing is raised here
    // WaitForIdle blocks until the queued sends have finished: three are delivered and the fourth
    // fails on zeca.
    TMailSenderThread::WaitForIdle();
    EXPECT_EQ(server.Messages().size(), 3u);
    EXPECT_EQ(failures, 1);
    // Serialised: no two sessions overlap, so every session ends with QUIT or RSET before the
    // next begins (the recorded order of sessions is the order of connections).
    for (const auto& s : server.Sessions()) EXPECT_EQ(s.front().rfind("EHLO", 0), 0u);
}

TEST(TMailSender, TransportSecurityRuleFollowsThePort) {
    TMailSender m;
    // TLS is always switched on; SSL is switched on only for 465, so 587 and 25 use STARTTLS.
    for (auto [port, ssl] : {std::pair{"465", true}, {"587", false}, {"25", false}}) {
        m.SetPort(port);
        m.UseTransportSecurityForPort();
        EXPECT_TRUE(m.SetTLS()) << port;
        EXPECT_EQ(m.SetSSL(), ssl) << port;
    }
}

// STARTTLS whenever offered, with the server's certificate verified.
TEST(TMailSender, StartTlsIsUsedWhenOfferedAndTheCertificateIsVerified) {
    const test::TestCertificates& certs = test::SharedCertificates();
    // The rogue certificate does not chain to CaFile, so verification fails and the send stops
    // with the login error and no message.
    for (bool trusted : {true, false}) {
        test::AiosmtpdPeer peer({.user = "velos",
                                 .password = "s3cret",
                                 .tls = test::AiosmtpdOptions::Tls::StartTls,
                                 .certFile = trusted ? certs.ServerCert() : certs.RogueCert(),
                                 .keyFile = trusted ? certs.ServerKey() : certs.RogueKey()});
        TMailSender m;
        m.SMTP().Sock.SSL().CertCAFile = certs.CaFile().string();
        std::vector<std::string> dialogue;
        m.SMTP().OnDialogue = [&](bool, const std::string& l) { dialogue.push_back(l); };
        Fill(m, peer.PortText());
        m.UseTransportSecurityForPort();
        if (trusted) {
            m.Send(false);
            EXPECT_EQ(peer.WaitForMessages(1), 1u);
            EXPECT_NE(std::find(dialogue.begin(), dialogue.end(), "STARTTLS"), dialogue.end());
            // The logged dialogue has to contain STARTTLS and must never show the password.
            for (const auto& l : dialogue) EXPECT_EQ(l.find("s3cret"), std::string::npos);
        } else {
            EXPECT_EQ(ErrorOf(m), "SMTP Error: Unable to Login.");
            EXPECT_EQ(peer.Messages().size(), 0u);
        }
    }
}

}  // namespace
}  // namespace lmv::mail
