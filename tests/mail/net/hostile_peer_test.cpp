// The SMTP client against peers that lie, stall, drip, flood or stop reading: each one costs
// at most its stated bound, and none of them gets a password or a false "delivered".
#include <gtest/gtest.h>
#ifndef _WIN32
#include <openssl/ssl.h>
#endif

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "OnlyOn.h"
#include "ScriptedSmtpServer.h"
#include "TestCertificates.h"
#include "mail/net/netlimits.h"
#include "mail/net/smtpclient.h"

namespace lmv::mail {
namespace {

using namespace std::chrono_literals;
using test::ScriptedSmtpServer;
using Clock = std::chrono::steady_clock;

const std::string kGreeting = "220 mail.test ESMTP\r\n";

[[maybe_unused]] const test::TestCertificates& Certificates() {
    return test::SharedCertificates();
}

std::unique_ptr<TSmtpClient> ClientFor(const ScriptedSmtpServer& server, int timeoutMs) {
    auto c = std::make_unique<TSmtpClient>();
    c->TargetHost = "127.0.0.1";
    c->TargetPort = server.PortText();
    c->SystemName = "client.test";
    c->Timeout = timeoutMs;
    return c;
}

// ---- TLS that cannot be bypassed ----

struct InjectionCase {
    const char* name;
    int pauseMs;  // between the 220 and the injected replies (0: same packet)
};

class StartTlsInjection : public testing::TestWithParam<InjectionCase> {};

// A man in the middle answers STARTTLS and, in the clear, the commands that would follow it.
// Whether his bytes arrive with the 220 or just after it, none of them is read as a reply and
// no credential leaves.
TEST_P(StartTlsInjection, BytesAfterTheReplyAreNeverReadAsReplies) {
    ScriptedSmtpServer server;
    server.Say(kGreeting)
        .Hear()
        .Say("250-mail.test\r\n250-STARTTLS\r\n250 AUTH PLAIN LOGIN\r\n")
        .Hear();
    const std::string injected = "250-mail.test\r\n250 AUTH PLAIN\r\n235 2.7.0 ok\r\n";
    if (GetParam().pauseMs == 0) {
        server.Say("220 2.0.0 go ahead\r\n" + injected);
    } else {
        server.Say("220 2.0.0 go ahead\r\n").Pause(GetParam().pauseMs).Say(injected);
    }
    server.Start();
    auto client = ClientFor(server, 3000);
    client->AutoTLS = true;
    client->UserName = "velos";
    client->Password = "s3cret";
    EXPECT_FALSE(client->Login());
    EXPECT_FALSE(client->AuthDone);
    server.Join();
    EXPECT_EQ(server.Received().find("AUTH"), std::string::npos);
    EXPECT_EQ(server.Received().find("s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Net, StartTlsInjection,
                         testing::Values(InjectionCase{"SamePacket", 0},
                                         InjectionCase{"NextPacket", 50}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StripCase {
    const char* name;
    bool trustLoopback;   // the peer counts as this computer
    bool allowPlainAuth;  // the settings allow credentials without TLS
    bool authSent;
};

class StrippedStartTls : public testing::TestWithParam<StripCase> {};

// The EHLO reply arrives without STARTTLS (stripped on the way): a password goes out only
// where nothing crosses a network, or where the settings say so explicitly.
TEST_P(StrippedStartTls, CredentialsStayHomeUnlessAllowed) {
    const StripCase& c = GetParam();
    ScriptedSmtpServer server;
    server.Say(kGreeting)
        .Hear()
        .Say("250-mail.test\r\n250 AUTH PLAIN LOGIN\r\n")
        .Hear()
        .Say("235 2.7.0 ok\r\n");
    server.Start();
    auto client = ClientFor(server, 3000);
    client->AutoTLS = true;
    client->UserName = "velos";
    client->Password = "s3cret";
    client->TrustLoopback = c.trustLoopback;
    client->AllowPlainAuth = c.allowPlainAuth;
    const bool loggedIn = client->Login() && client->AuthDone;
    client->Sock.AbortSocket();
    server.Join();
    EXPECT_EQ(loggedIn, c.authSent);
    EXPECT_EQ(server.Received().find("AUTH") != std::string::npos, c.authSent);
    if (!c.authSent) {
        EXPECT_NE(client->FailureText().find("not encrypted"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Net, StrippedStartTls,
                         testing::Values(StripCase{"RemoteRefused", false, false, false},
                                         StripCase{"RemoteAllowedBySetting", false, true, true},
                                         StripCase{"LoopbackServer", true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Every wait is bounded ----

struct SlowReplyCase {
    const char* name;
    std::string piece;  // sent again and again
    int pauseMs;
    int code;  // the network error the reply ends in
};

class EndlessReply : public testing::TestWithParam<SlowReplyCase> {};

// A reply that drips one byte at a time, or never ends its continuation lines: bounded in
// time as a whole and in size, whatever the server keeps sending.
TEST_P(EndlessReply, EndsWithinItsBound) {
    const SlowReplyCase& c = GetParam();
    ScriptedSmtpServer server;
    server.patienceMs = 1000;
    for (int k = 0; k < 400; ++k) server.Say(c.piece).Pause(c.pauseMs);
    server.Start();
    auto client = ClientFor(server, 800);
    const auto start = Clock::now();
    EXPECT_FALSE(client->Login());
    const auto spent = Clock::now() - start;
    EXPECT_EQ(client->Sock.LastError, c.code) << client->FailureText();
    EXPECT_LE(client->FullResult.size(), std::size_t(limits::kMaxReplyLines) + 1);
    EXPECT_LT(spent, 5s);
    server.Join();
}

INSTANTIATE_TEST_SUITE_P(
    Net, EndlessReply,
    testing::Values(SlowReplyCase{"DripOneByte", "2", 20, 10060},
                    SlowReplyCase{"EndlessContinuation",
                                  "220-mail.test still greeting you, dear client\r\n", 0, 10055}),
    [](const auto& info) { return std::string(info.param.name); });

// A connect whose SYN is never answered (the listener's queue is full) gives up after the
// bound instead of the kernel's minutes.
TEST(NetBounds, UnansweredConnectGivesUpAtItsBound) {
    int port = 0;
    const auto listener = test::ListenOnLoopback(0, port);
    // Fill the accept queue; further SYNs are dropped.
    std::vector<test::PeerSocket> fillers;
    for (int k = 0; k < 4; ++k) {
        const auto fd = test::PeerOpen(AF_INET);
        sock::SetNonBlocking(fd, true);
        TVarSin to;
        ASSERT_EQ(sock::Resolve(nullptr, std::to_string(port), TAddrFamily::IP4, false, to), 0);
        sock::StartConnect(fd, to);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(100ms);
    TTcpConnection conn;
    conn.ConnectionTimeout = 400;
    const auto start = Clock::now();
    conn.Connect("127.0.0.1", std::to_string(port));
    EXPECT_EQ(conn.LastError, 10060);
    EXPECT_LT(Clock::now() - start, 3s);
    for (auto fd : fillers) test::PeerClose(fd);
    test::PeerClose(listener);
}

// A server that takes DATA and then stops reading: the send gives up at its bound.
TEST(NetBounds, PeerThatStopsReadingDuringDataOverPlainTcp) {
    ScriptedSmtpServer server;
    server.patienceMs = 1000;
    server.Say(kGreeting)
        .Hear()
        .Say("250 mail.test\r\n")
        .Hear()
        .Say("250 ok\r\n")
        .Hear()
        .Say("250 ok\r\n")
        .Hear()
        .Say("354 go on\r\n")
        .Pause(2500);
    server.Start();
    auto client = ClientFor(server, 2000);
    client->Sock.SendTimeout = 500;
    ASSERT_TRUE(client->Login());
    ASSERT_TRUE(client->MailFrom("a@loja.test", 0));
    ASSERT_TRUE(client->MailTo("b@cliente.test"));
    std::vector<std::string> lines(400'000, std::string(76, 'x'));
    const auto start = Clock::now();
    EXPECT_FALSE(client->MailData(lines));
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(client->Sock.LastError, 10060);
    EXPECT_FALSE(client->DataEndSent);
    EXPECT_FALSE(client->Connected());
    client.reset();
    server.Join();
}

#ifndef _WIN32
// The same over TLS, with a peer of its own: a TLS server that stops reading after its 354.
class StallingTlsPeer {
public:
    StallingTlsPeer() {
        listen_ = test::ListenOnLoopback(4, port_);
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx_, Certificates().ServerCert().c_str());
        SSL_CTX_use_PrivateKey_file(ctx_, Certificates().ServerKey().c_str(), SSL_FILETYPE_PEM);
        thread_ = std::thread([this] { Run(); });
    }
    ~StallingTlsPeer() {
        stop_ = true;
        thread_.join();
        SSL_CTX_free(ctx_);
        close(listen_);
    }
    int Port() const { return port_; }

private:
    void Run() {
        pollfd p{listen_, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) return;
        const int fd = test::AcceptNoDelay(listen_);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            auto say = [&](const std::string& s) { SSL_write(ssl, s.data(), int(s.size())); };
            say(kGreeting);
            std::string in;
            char buf[4096];
            while (!stop_) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                in.append(buf, std::size_t(n));
                std::size_t eol;
                bool stall = false;
                while ((eol = in.find("\r\n")) != std::string::npos) {
                    const std::string line = in.substr(0, eol);
                    in.erase(0, eol + 2);
                    if (line.starts_with("DATA")) {
                        say("354 go on\r\n");
                        stall = true;
                        break;
                    }
                    say(line.starts_with("EHLO") ? "250 mail.test\r\n" : "250 ok\r\n");
                }
                if (stall) break;
            }
            while (!stop_) std::this_thread::sleep_for(20ms);  // never reads again
        }
        SSL_free(ssl);
        close(fd);
    }
    int listen_ = -1;
    int port_ = 0;
    SSL_CTX* ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

#endif

TEST(NetBounds, PeerThatStopsReadingDuringDataOverTls) {
    LMV_LINUX_ONLY("its stalling TLS server is built on OpenSSL");
#ifndef _WIN32
    StallingTlsPeer peer;
    TSmtpClient client;
    client.TargetHost = "127.0.0.1";
    client.TargetPort = std::to_string(peer.Port());
    client.FullSSL = true;
    client.Sock.SSL().CertCAFile = Certificates().CaFile().string();
    client.Timeout = 3000;
    client.Sock.SendTimeout = 500;
    ASSERT_TRUE(client.Login()) << client.FailureText();
    ASSERT_TRUE(client.MailFrom("a@loja.test", 0));
    ASSERT_TRUE(client.MailTo("b@cliente.test"));
    std::vector<std::string> lines(400'000, std::string(76, 'x'));
    const auto start = Clock::now();
    EXPECT_FALSE(client.MailData(lines));
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(client.Sock.LastError, 10060);
    EXPECT_FALSE(client.DataEndSent);
#endif
}

}  // namespace
}  // namespace lmv::mail

namespace lmv::mail {
namespace {

// The texts of a TLS start that fails: the library's own first error for a certificate that
// does not verify, and the network text for a failure the library has no error for.
TEST(TlsFailureTexts, AreTheLibrarysOwnOrTheNetworkText) {
    {
        ScriptedSmtpServer server;
        server.Pause(200).Close();  // ends the connection in the middle of the handshake
        server.Start();
        TTcpConnection conn;
        conn.Connect("127.0.0.1", server.PortText());
        ASSERT_EQ(conn.LastError, 0);
        conn.SSLDoConnect(3000);
        EXPECT_EQ(conn.LastError, 10091);
        EXPECT_EQ(conn.LastErrorDesc, "Network subsystem is unusable");
        server.Join();
    }
}

}  // namespace
}  // namespace lmv::mail
