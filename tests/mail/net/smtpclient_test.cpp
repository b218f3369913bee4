// Byte-exact SMTP dialogues against a scripted loopback server.
#include "mail/net/smtpclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedSmtpServer.h"

namespace lmv::mail {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSmtpServer;

const std::string kGreeting = "220 mail.test ESMTP ready\r\n";

// A TLS layer that "starts" at once and passes bytes through in the clear, recording every
// piece the connection hands it: it makes the boundaries of each send visible.
class PassThroughTls : public TTlsLayer {
public:
    explicit PassThroughTls(std::vector<std::string>* pieces) : pieces_(pieces) {}
    bool Connect(const TTlsTarget& target) override {
        fd_ = target.socket;
        sslEnabled_ = true;
        return true;
    }
    void Shutdown() override { sslEnabled_ = false; }
    TTlsIo SendBuffer(const char* data, int length, int, int& sent) override {
        pieces_->emplace_back(data, std::size_t(length));
        sent = int(test::PeerSend(fd_, data, std::size_t(length)));
        return sent == length ? TTlsIo::Ok : TTlsIo::Failed;
    }
    TTlsIo RecvBuffer(char* data, int length, int timeoutMs, int& received) override {
        if (!test::PeerReadable(fd_, timeoutMs)) return TTlsIo::TimedOut;
        received = int(test::PeerRecv(fd_, data, std::size_t(length)));
        if (received == 0) return TTlsIo::Closed;
        return received > 0 ? TTlsIo::Ok : TTlsIo::Failed;
    }

private:
    std::vector<std::string>* pieces_;
    TSocketHandle fd_ = kNoSocket;
};

class SmtpTest : public ::testing::Test {
protected:
    void UseClient(std::unique_ptr<TTlsLayer> tls = nullptr) {
        client = std::make_unique<TSmtpClient>(std::move(tls));
        client->TargetHost = "127.0.0.1";
        client->TargetPort = server.PortText();
        client->SystemName = "client.test";
        client->Timeout = 2000;
    }
    void SetUp() override { UseClient(); }
    // The received bytes once the client has closed.
    std::string Dialogue() {
        client->Sock.CloseSocket();
        server.Join();
        return server.Received();
    }

    ScriptedSmtpServer server;
    std::unique_ptr<TSmtpClient> client;
};

TEST_F(SmtpTest, LoginReadsMultiLineRepliesCapabilitiesAndSize) {
    server.Say("220-mail.test ESMTP\r\n220 welcome\r\n")
        .Hear()
        .Say("250-first\r\n250-SIZE 1000000\r\n250 AUTH LOGIN PLAIN\r\n")
        .Hear()
        .Say("235 2.7.0 Authentication successful\r\n");
    server.Start();
    client->UserName = "user";
    client->Password = "pass";
    ASSERT_TRUE(client->Login());
    EXPECT_TRUE(client->ESMTP);
    EXPECT_TRUE(client->AuthDone);
    EXPECT_EQ(client->ESMTPcap, (std::vector<std::string>{"SIZE 1000000", "AUTH LOGIN PLAIN"}));
    EXPECT_TRUE(client->ESMTPSize);
    EXPECT_EQ(client->MaxSize, 1000000);
    EXPECT_EQ(client->ResultCode, 235);
    EXPECT_EQ((std::tuple{client->EnhCode1, client->EnhCode2, client->EnhCode3}),
              (std::tuple{2, 7, 0}));
    // PLAIN is tried before LOGIN: authorisation identity empty, initial response inline.
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nAUTH PLAIN AHVzZXIAcGFzcw==\r\n");
}

TEST_F(SmtpTest, ReplyFieldsOfAThreeLineReply) {
    server.Say(kGreeting).Hear().Say("250-first\r\n250-SIZE 1000000\r\n250 AUTH LOGIN PLAIN\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    // Without user and password no AUTH is sent, and the EHLO reply is still the last one.
    EXPECT_FALSE(client->AuthDone);
    EXPECT_EQ(client->FullResult,
              (std::vector<std::string>{"250-first", "250-SIZE 1000000", "250 AUTH LOGIN PLAIN"}));
    EXPECT_EQ(client->ResultString, "250 AUTH LOGIN PLAIN");
    EXPECT_EQ(client->ResultCode, 250);
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\n");
}

TEST_F(SmtpTest, RepliesSplitAcrossPackets) {
    // The greeting cut inside a line, and the EHLO reply cut between CR and LF.
    server.Say("22")
        .Pause(50)
        .Say("0 ready\r\n")
        .Hear()
        .Say("250-mail.test\r")
        .Pause(50)
        .Say("\n250 SIZE\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_EQ(client->FullResult, (std::vector<std::string>{"250-mail.test", "250 SIZE"}));
    EXPECT_TRUE(client->ESMTPSize);
    EXPECT_EQ(client->MaxSize, 0);
}

struct AuthCase {
    const char* name;
    std::string capability;
    std::vector<std::string> replies;  // one per client line after EHLO
    std::string user, password;
    std::string expectedLines;  // what the client sends after EHLO
    bool authDone;
};

class SmtpAuthTest : public SmtpTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(SmtpAuthTest, Exchange) {
    const AuthCase& c = GetParam();
    server.Say(kGreeting).Hear().Say("250-mail.test\r\n250 " + c.capability + "\r\n");
    for (const auto& r : c.replies) server.Hear().Say(r);
    server.Start();
    client->UserName = c.user;
    client->Password = c.password;
    ASSERT_TRUE(client->Login());
    EXPECT_EQ(client->AuthDone, c.authDone);
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\n" + c.expectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    Mechanisms, SmtpAuthTest,
    ::testing::Values(
        AuthCase{"Plain",
                 "AUTH PLAIN",
                 {"235 ok\r\n"},
                 "user",
                 "pass",
                 "AUTH PLAIN AHVzZXIAcGFzcw==\r\n",
                 true},
        AuthCase{"Login",
                 "AUTH LOGIN",
                 {"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "235 ok\r\n"},
                 "user",
                 "pass",
                 "AUTH LOGIN\r\ndXNlcg==\r\ncGFzcw==\r\n",
                 true},
        // RFC 2195's own example.
        AuthCase{"CramMd5",
                 "AUTH CRAM-MD5",
                 {"334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n", "235 ok\r\n"},
                 "tim",
                 "tanstaaftanstaaf",
                 "AUTH CRAM-MD5\r\ndGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw\r\n",
                 true},
        AuthCase{"OnlyOldStyleLogin",
                 "AUTH=LOGIN",
                 {"334 x\r\n", "334 y\r\n", "235 ok\r\n"},
                 "user",
                 "pass",
                 "AUTH LOGIN\r\ndXNlcg==\r\ncGFzcw==\r\n",
                 true},
        AuthCase{"PlainRefusedThenLogin",
                 "AUTH PLAIN LOGIN",
                 {"535 5.7.8 no\r\n", "334 x\r\n", "334 y\r\n", "235 ok\r\n"},
                 "user",
                 "pass",
                 "AUTH PLAIN AHVzZXIAcGFzcw==\r\nAUTH LOGIN\r\ndXNlcg==\r\ncGFzcw==\r\n",
                 true},
        AuthCase{"EveryMechanismRefused",
                 "AUTH PLAIN CRAM-MD5",
                 {"535 no\r\n", "504 no\r\n"},
                 "user",
                 "pass",
                 "AUTH PLAIN AHVzZXIAcGFzcw==\r\nAUTH CRAM-MD5\r\n",
                 false},
        AuthCase{"NoKnownMechanism", "AUTH GSSAPI", {}, "user", "pass", "", false},
        AuthCase{"NoCredentials", "AUTH PLAIN", {}, "", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SmtpTest, HeloWhenEhloIsRefused) {
    server.Say(kGreeting).Hear().Say("500 what?\r\n").Hear().Say("250 hello\r\n");
    server.Start();
    client->UserName = "user";
    client->Password = "pass";
    client->AutoTLS = true;
    ASSERT_TRUE(client->Login());
    EXPECT_FALSE(client->ESMTP);
    EXPECT_FALSE(client->AuthDone);
    EXPECT_TRUE(client->ESMTPcap.empty());
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nHELO client.test\r\n");
}

TEST_F(SmtpTest, LoginFailures) {
    server.Say("554 go away\r\n");
    server.Start();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->ResultCode, 554);
    EXPECT_EQ(Dialogue(), "");
}

TEST_F(SmtpTest, BothEhloAndHeloRefused) {
    server.Say(kGreeting).Hear().Say("500 no\r\n").Hear().Say("501 no\r\n");
    server.Start();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nHELO client.test\r\n");
}

TEST_F(SmtpTest, ServerThatClosesEndsTheReply) {
    // A reply cut short by the server closing ends with an empty line at the failure and is no
    // reply: its first line's code does not let EHLO pass.
    server.Say(kGreeting).Hear().Say("250-mail.test\r\n").Close();
    server.Start();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->Sock.LastError, 10054);
    ASSERT_FALSE(client->FullResult.empty());
    EXPECT_EQ(client->FullResult.back(), "");
    EXPECT_EQ(client->ResultCode, 0);
    // The next command meets the closed connection.
    EXPECT_FALSE(client->MailFrom("a@b.test", 0));
    EXPECT_EQ(client->ResultCode, 0);
}

TEST_F(SmtpTest, ServerThatClosesAfterTheGreetingFailsLogin) {
    server.Say(kGreeting).Hear().Close();
    server.Start();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->ResultCode, 0);
    EXPECT_NE(client->Sock.LastError, 0);
}

TEST_F(SmtpTest, ServerThatGoesSilentTimesOut) {
    client->Timeout = 200;
    server.Say(kGreeting).Hear();  // then nothing
    server.Start();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->Login());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(client->Sock.LastError, 10060);
    EXPECT_EQ(client->Sock.LastErrorDesc, "Connection timed out");
    EXPECT_EQ(client->ResultCode, 0);
    EXPECT_EQ(client->FullResult, (std::vector<std::string>{""}));
}

TEST_F(SmtpTest, EnvelopeCommandsAndSize) {
    server.Say(kGreeting)
        .Hear()
        .Say("250-mail.test\r\n250 SIZE\r\n")
        .Hear()
        .Say("250 2.1.0 Ok\r\n")
        .Hear()
        .Say("250 2.1.5 Ok\r\n")
        .Hear()
        .Say("550 5.7.1 Refused\r\n")
        .Hear()
        .Say("250 2.1.0 Ok\r\n")
        .Hear()
        .Say("250 Ok\r\n")
        .Hear()
        .Say("252 Cannot VRFY\r\n")
        .Hear()
        .Say("458 no\r\n")
        .Hear()
        .Say("221 2.0.0 Bye\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    // "SIZE" without a number still makes MAIL FROM carry the size.
    EXPECT_TRUE(client->MailFrom("a@b.test", 1234));
    EXPECT_TRUE(client->MailTo("x@y.test"));
    EXPECT_FALSE(client->MailTo("z@y.test"));
    EXPECT_EQ(client->EnhCodeString(),
              "Permanent Failure-Delivery not authorized, message refused");
    EXPECT_TRUE(client->MailFrom("a@b.test", 0));
    EXPECT_TRUE(client->NoOp());
    EXPECT_TRUE(client->Verify("postmaster"));
    EXPECT_FALSE(client->Etrn("example.test"));
    EXPECT_TRUE(client->Logout());
    EXPECT_EQ(client->Sock.Socket(), kNoSocket);
    server.Join();
    EXPECT_EQ(server.Received(),
              "EHLO client.test\r\n"
              "MAIL FROM:<a@b.test> SIZE=1234\r\n"
              "RCPT TO:<x@y.test>\r\n"
              "RCPT TO:<z@y.test>\r\n"
              "MAIL FROM:<a@b.test>\r\n"
              "NOOP\r\n"
              "VRFY postmaster\r\n"
              "ETRN example.test\r\n"
              "QUIT\r\n");
}

TEST_F(SmtpTest, NoSizeParameterWithoutSizeCapability) {
    server.Say(kGreeting).Hear().Say("250 mail.test\r\n").Hear().Say("250 Ok\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_TRUE(client->MailFrom("a@b.test", 5000));
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nMAIL FROM:<a@b.test>\r\n");
}

TEST_F(SmtpTest, LineBreaksInArgumentsAreRefusedUnsent) {
    server.Say(kGreeting).Hear().Say("250 mail.test\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_FALSE(client->MailFrom("a@b.test>\r\nRCPT TO:<victim@x.test", 0));
    EXPECT_FALSE(client->MailTo("x@y.test>\nDATA"));
    EXPECT_FALSE(client->Verify("x\ry"));
    EXPECT_EQ(client->ResultCode, 0);
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\n");
}

TEST_F(SmtpTest, LogoutAnsweredWrongStillCloses) {
    server.Say(kGreeting).Hear().Say("250 mail.test\r\n").Hear().Say("250 what\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_FALSE(client->Logout());
    EXPECT_EQ(client->Sock.Socket(), kNoSocket);
}

TEST_F(SmtpTest, ResetBeforeLoginFailsAtOnce) {
    client->Timeout = 60000;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->Reset());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(client->ResultCode, 0);
    EXPECT_EQ(client->Sock.LastError, 10057);  // not connected: nothing was sent
}

TEST_F(SmtpTest, MailDataDotStuffsAndCutsBatches) {
    std::vector<std::string> pieces;
    UseClient(std::make_unique<PassThroughTls>(&pieces));
    client->FullSSL = true;
    server.Say(kGreeting)
        .Hear()
        .Say("250 mail.test\r\n")
        .Hear()
        .Say("354 go\r\n")
        .HearUntil("\r\n.\r\n")
        .Say("250 2.0.0 queued\r\n")
        .Hear()
        .Say("354 go\r\n")
        .HearUntil("\r\n.\r\n")
        .Say("250 queued\r\n")
        .Hear()
        .Say("354 go\r\n")
        .HearUntil("\r\n.\r\n")
        .Say("250 queued\r\n")
        .Hear()
        .Say("354 go\r\n")
        .HearUntil("\r\n.\r\n")
        .Say("554 rejected\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());

    const std::string l800(800, 'a'), l400(400, 'b'), l700(700, 'c'), l1500(1500, 'd');
    struct Case {
        std::vector<std::string> lines;
        std::vector<std::string> batches;
    };
    const Case cases[] = {
        {{l800, l800}, {l800 + "\r\n", l800 + "\r\n"}},
        {{l400, l400, l400, l700, l700},
         {l400 + "\r\n" + l400 + "\r\n" + l400 + "\r\n", l700 + "\r\n" + l700 + "\r\n"}},
        {{"x", l1500, ".", ".x", "", "y"}, {"x\r\n", l1500 + "\r\n", "..\r\n..x\r\n\r\ny\r\n"}},
    };
    for (const auto& c : cases) {
        pieces.clear();
        EXPECT_TRUE(client->MailData(c.lines));
        ASSERT_GE(pieces.size(), 2u);
        EXPECT_EQ(pieces.front(), "DATA\r\n");
        EXPECT_EQ(pieces.back(), ".\r\n");
        EXPECT_EQ(std::vector<std::string>(pieces.begin() + 1, pieces.end() - 1), c.batches);
    }
    EXPECT_FALSE(client->MailData(std::vector<std::string>{"z"}));
    EXPECT_EQ(client->ResultCode, 554);
}

TEST_F(SmtpTest, MailDataNotStartedWithout354) {
    server.Say(kGreeting).Hear().Say("250 mail.test\r\n").Hear().Say("503 need RCPT\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_FALSE(client->MailData(std::vector<std::string>{"never sent"}));
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nDATA\r\n");
}

TEST_F(SmtpTest, LineBreakInsideADataLineCannotEndTheData) {
    server.Say(kGreeting)
        .Hear()
        .Say("250 mail.test\r\n")
        .Hear()
        .Say("354 go\r\n")
        .HearUntil("\r\n.\r\n")
        .Say("250 ok\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_TRUE(client->MailData(std::vector<std::string>{"a\r\n.\r\nMAIL FROM:<x@y>", "b\n.c"}));
    EXPECT_EQ(Dialogue(),
              "EHLO client.test\r\nDATA\r\na\r\n..\r\nMAIL FROM:<x@y>\r\nb\r\n..c\r\n.\r\n");
}

TEST_F(SmtpTest, StartTlsWhenOfferedThenEhloAgain) {
    std::vector<std::string> pieces;
    UseClient(std::make_unique<PassThroughTls>(&pieces));
    client->AutoTLS = true;
    server.Say(kGreeting)
        .Hear()
        .Say("250-mail.test\r\n250 STARTTLS\r\n")
        .Hear()
        .Say("220 2.0.0 go ahead\r\n")
        .Hear()
        .Say("250-mail.test\r\n250 AUTH PLAIN\r\n");
    server.Start();
    ASSERT_TRUE(client->Login());
    EXPECT_TRUE(client->Sock.SSL().SSLEnabled());
    EXPECT_EQ(client->ESMTPcap, (std::vector<std::string>{"AUTH PLAIN"}));
    EXPECT_EQ(pieces, (std::vector<std::string>{"EHLO client.test\r\n"}))
        << "only the second EHLO goes through TLS";
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nSTARTTLS\r\nEHLO client.test\r\n");
}

TEST_F(SmtpTest, StartTlsRefusedFailsLogin) {
    client->AutoTLS = true;
    server.Say(kGreeting)
        .Hear()
        .Say("250-mail.test\r\n250 STARTTLS\r\n")
        .Hear()
        .Say("454 TLS not available\r\n");
    server.Start();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\nSTARTTLS\r\n");
}

TEST_F(SmtpTest, AutoTlsWithoutOfferContinuesInPlainText) {
    client->AutoTLS = true;
    server.Say(kGreeting).Hear().Say("250-mail.test\r\n250 SIZE 100\r\n");
    server.Start();
    EXPECT_TRUE(client->Login());
    EXPECT_FALSE(client->Sock.SSL().SSLEnabled());
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\n");
}

TEST_F(SmtpTest, ImplicitTlsNeverSendsStartTls) {
    std::vector<std::string> pieces;
    UseClient(std::make_unique<PassThroughTls>(&pieces));
    client->FullSSL = true;
    client->AutoTLS = true;
    server.Say(kGreeting).Hear().Say("250-mail.test\r\n250 STARTTLS\r\n");
    server.Start();
    EXPECT_TRUE(client->Login());
    EXPECT_EQ(Dialogue(), "EHLO client.test\r\n");
}

TEST_F(SmtpTest, ImplicitTlsWithoutTlsLibraryFails) {
    UseClient(std::make_unique<TTlsLayer>());
    client->FullSSL = true;
    server.Start();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->Sock.LastError, 10091);
    EXPECT_EQ(client->Sock.LastErrorDesc, "SSL/TLS support is not compiled!");
}

TEST_F(SmtpTest, DialogueTraceNeverShowsSecrets) {
    server.Say(kGreeting)
        .Hear()
        .Say("250-mail.test\r\n250 AUTH PLAIN LOGIN\r\n")
        .Hear()
        .Say("535 no\r\n")
        .Hear()
        .Say("334 VXNlcm5hbWU6\r\n")
        .Hear()
        .Say("334 UGFzc3dvcmQ6\r\n")
        .Hear()
        .Say("235 ok\r\n");
    server.Start();
    client->UserName = "user";
    client->Password = "s3cr3t";
    std::string trace;
    client->OnDialogue = [&](bool fromServer, const std::string& line) {
        trace += (fromServer ? "S: " : "C: ") + line + "\n";
    };
    ASSERT_TRUE(client->Login());
    EXPECT_TRUE(client->AuthDone);
    EXPECT_EQ(trace,
              "S: 220 mail.test ESMTP ready\n"
              "C: EHLO client.test\n"
              "S: 250-mail.test\nS: 250 AUTH PLAIN LOGIN\n"
              "C: AUTH PLAIN ****\nS: 535 no\n"
              "C: AUTH LOGIN\nS: 334 VXNlcm5hbWU6\n"
              "C: ****\nS: 334 UGFzc3dvcmQ6\n"
              "C: ****\nS: 235 ok\n");
}

TEST(SmtpReply, EnhancedCodes) {
    // Written apart: "??-" would read as a trigraph.
    const char* kUnknown =
        "??"
        "?-Other undefined Status";
    const struct {
        const char* line;
        int c1, c2, c3;
        const char* text;
    } cases[] = {
        {"250 2.1.5 Ok", 2, 1, 5, "Success-Destination mailbox address valid"},
        {"550 5.7.1 Refused", 5, 7, 1,
         "Permanent Failure-Delivery not authorized, message refused"},
        {"451 4.4.7 later", 4, 4, 7, "Persistent Transient Failure-Delivery time expired"},
        {"250 OK", 0, 0, 0, kUnknown},
        {"250 12.1.0 x", 0, 0, 0, kUnknown},
        {"250 0.1.0 x", 0, 0, 0, kUnknown},
        {"250 2.1.0", 2, 1, 0, "Success-Other address status"},
        {"250 2 . 9 . 9 spaced", 2, 9, 9, "Success-"},
        {"250 2.1234.0 x", 0, 0, 0, kUnknown},
        {"250 2.x.0 x", 2, 0, 0, "Success-Other undefined Status"},
        {"25", 0, 0, 0, kUnknown},
    };
    TSmtpClient client;
    for (const auto& c : cases) {
        client.ParseEnhancedCode(c.line);
        EXPECT_EQ((std::tuple{client.EnhCode1, client.EnhCode2, client.EnhCode3}),
                  (std::tuple{c.c1, c.c2, c.c3}))
            << c.line;
        EXPECT_EQ(client.EnhCodeString(), c.text) << c.line;
    }
}

TEST(SmtpReply, FindCapIgnoresLetterCase) {
    TSmtpClient client;
    client.ESMTPcap = {"8BITMIME", "auth=login", "AUTH PLAIN", "size 10"};
    EXPECT_EQ(client.FindCap("AUTH "), "AUTH PLAIN");
    EXPECT_EQ(client.FindCap("Auth="), "auth=login");
    EXPECT_EQ(client.FindCap("SIZE"), "size 10");
    EXPECT_EQ(client.FindCap("STARTTLS"), "");
}

TEST(SmtpReply, Defaults) {
    TSmtpClient client;
    EXPECT_EQ(client.Timeout, 60000);
    EXPECT_EQ(client.TargetPort, "25");
    EXPECT_EQ(client.TargetHost, "127.0.0.1");
    EXPECT_EQ(client.IPInterface, "0.0.0.0");
    EXPECT_EQ(client.SystemName, TTcpConnection::LocalName());
    EXPECT_TRUE(client.Sock.ConvertLineEnd);
    EXPECT_EQ(client.Sock.Owner, &client);
}

}  // namespace
}  // namespace lmv::mail

namespace lmv::mail {
namespace {

// A peer that accepts the connection and never speaks TLS: the handshake gives up after the
// reply time-out (or the connection time-out when one is set) instead of waiting for ever.
TEST(SmtpTls, SilentPeerBoundsTheHandshake) {
    for (int connectionTimeout : {0, 150}) {
        ScriptedSmtpServer server;
        server.Start();
        TSmtpClient client;
        client.TargetPort = server.PortText();
        client.FullSSL = true;
        client.Timeout = connectionTimeout == 0 ? 150 : 60000;
        client.Sock.ConnectionTimeout = connectionTimeout;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.Login());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(client.Sock.LastError, 10091);
        EXPECT_EQ(client.Sock.LastErrorDesc, "TLS handshake timed out");
        client.Sock.CloseSocket();
    }
}

}  // namespace
}  // namespace lmv::mail
