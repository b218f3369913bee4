// The SMTP client and TLS layer against a real server: python3-aiosmtpd on loopback, with
// certificates from a throw-away CA made for this run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AiosmtpdPeer.h"
#include "TestCertificates.h"
#include "mail/net/smtpclient.h"

namespace lmv::mail {
namespace {

using test::AiosmtpdOptions;
using test::AiosmtpdPeer;
using test::TestCertificates;
using Tls = AiosmtpdOptions::Tls;

const TestCertificates& Certificates() {
    return test::SharedCertificates();
}

const std::vector<std::string> kMessage = {
    "From: Sender <sender@example.test>",
    "To: <rcpt@example.test>",
    "Subject: interop",
    "",
    "first line",
    ".a line that starts with a full stop",
    ".",
    "last line",
};

const std::string kMessageBytes =
    "From: Sender <sender@example.test>\r\nTo: <rcpt@example.test>\r\nSubject: interop\r\n\r\n"
    "first line\r\n.a line that starts with a full stop\r\n.\r\nlast line\r\n";

// Login, envelope, data and logout as the mail component drives them; true when all passed.
bool Deliver(TSmtpClient& client) {
    return client.Login() && client.AuthDone == (!client.UserName.empty()) &&
           client.MailFrom("sender@example.test", 100) && client.MailTo("rcpt@example.test") &&
           client.MailData(kMessage) && client.Logout();
}

std::unique_ptr<TSmtpClient> ClientFor(const AiosmtpdPeer& peer, const std::string& host) {
    auto client = std::make_unique<TSmtpClient>();
    client->TargetHost = host;
    client->TargetPort = peer.PortText();
    client->Timeout = 5000;
    return client;
}

struct AuthCase {
    const char* name;
    const char* offered;
};

class AiosmtpdAuth : public ::testing::TestWithParam<AuthCase> {};

TEST_P(AiosmtpdAuth, DeliversWithEachMechanism) {
    AiosmtpdPeer peer({.user = "joão", .password = "pa ss", .mechanisms = GetParam().offered});
    auto client = ClientFor(peer, "127.0.0.1");
    client->UserName = "joão";
    client->Password = "pa ss";
    ASSERT_TRUE(Deliver(*client)) << client->ResultString << " / " << client->Sock.LastErrorDesc;
    ASSERT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_EQ(peer.Message(0), kMessageBytes);
    // User names travel in the single-byte code page: "ã" is one byte, 0xE3.
    EXPECT_EQ(peer.Envelope(0),
              "FROM sender@example.test\nTO rcpt@example.test\nAUTH jo\xC3\xA3o\n");
}

INSTANTIATE_TEST_SUITE_P(Mechanisms, AiosmtpdAuth,
                         ::testing::Values(AuthCase{"Plain", "PLAIN"}, AuthCase{"Login", "LOGIN"},
                                           AuthCase{"CramMd5", "CRAM-MD5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Aiosmtpd, WrongPasswordLeavesAuthNotDone) {
    AiosmtpdPeer peer({.user = "user", .password = "right"});
    auto client = ClientFor(peer, "127.0.0.1");
    client->UserName = "user";
    client->Password = "wrong";
    EXPECT_TRUE(client->Login());
    EXPECT_FALSE(client->AuthDone);
    EXPECT_EQ(client->ResultCode, 535);
    client->Logout();
}

struct TlsCase {
    const char* name;
    Tls tls;
    const char* host;
};

class AiosmtpdTls : public ::testing::TestWithParam<TlsCase> {
protected:
    AiosmtpdOptions Options(std::filesystem::path cert, std::filesystem::path key) const {
        return {.user = "user",
                .password = "pass",
                .tls = GetParam().tls,
                .certFile = std::move(cert),
                .keyFile = std::move(key)};
    }
    std::unique_ptr<TSmtpClient> Client(const AiosmtpdPeer& peer) const {
        auto client = ClientFor(peer, GetParam().host);
        client->UserName = "user";
        client->Password = "pass";
        (GetParam().tls == Tls::Implicit ? client->FullSSL : client->AutoTLS) = true;
        client->Sock.SSL().CertCAFile = Certificates().CaFile().string();
        return client;
    }
};

TEST_P(AiosmtpdTls, DeliversWithTheTestCa) {
    AiosmtpdPeer peer(Options(Certificates().ServerCert(), Certificates().ServerKey()));
    auto client = Client(peer);
    ASSERT_TRUE(client->Login()) << client->Sock.LastErrorDesc;
    EXPECT_TRUE(client->Sock.SSL().SSLEnabled());
    EXPECT_TRUE(client->Sock.SSL().GetVerifyCert());
    ASSERT_TRUE(client->AuthDone);
    ASSERT_TRUE(client->MailFrom("sender@example.test", 0));
    ASSERT_TRUE(client->MailTo("rcpt@example.test"));
    ASSERT_TRUE(client->MailData(kMessage));
    EXPECT_TRUE(client->Logout());
    ASSERT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_EQ(peer.Message(0), kMessageBytes);
}

// A failed verification in the TLS library's own words: OpenSSL's queued error, or the
// system's text for Schannel's verification error.
void ExpectVerificationFailureText(const std::string& text) {
#ifdef _WIN32
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
#else
    EXPECT_NE(text.find("certificate verify failed"), std::string::npos) << text;
    // The library's first queued error as it words it, nothing added.
    EXPECT_EQ(text.rfind("error:", 0), 0u) << text;
    EXPECT_EQ(text.find(" ("), std::string::npos) << text;
#endif
}

TEST_P(AiosmtpdTls, CertificateForAnotherHostIsRefused) {
    AiosmtpdPeer peer(Options(Certificates().OtherHostCert(), Certificates().OtherHostKey()));
    auto client = Client(peer);
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->Sock.LastError, 10091);
    ExpectVerificationFailureText(client->Sock.LastErrorDesc);
    EXPECT_FALSE(client->Sock.SSL().SSLEnabled());
    EXPECT_EQ(peer.Messages().size(), 0u);
}

TEST_P(AiosmtpdTls, CertificateFromAnUnknownCaIsRefused) {
    AiosmtpdPeer peer(Options(Certificates().RogueCert(), Certificates().RogueKey()));
    auto client = Client(peer);
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->Sock.LastError, 10091);
    ExpectVerificationFailureText(client->Sock.LastErrorDesc);
    EXPECT_EQ(peer.Messages().size(), 0u);
}

TEST_P(AiosmtpdTls, WithoutCaFileTheSystemTrustStoreDecides) {
    AiosmtpdPeer peer(Options(Certificates().ServerCert(), Certificates().ServerKey()));
    auto client = Client(peer);
    client->Sock.SSL().CertCAFile.clear();
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->Sock.LastError, 10091);
}

// The layer keeps its TLS context between connections: a changed trust setting must still
// decide the next one, in both directions.
TEST_P(AiosmtpdTls, AChangedTrustSettingDecidesTheNextConnection) {
    AiosmtpdPeer peer(Options(Certificates().ServerCert(), Certificates().ServerKey()));
    auto client = Client(peer);
    ASSERT_TRUE(client->Login()) << client->Sock.LastErrorDesc;
    client->Logout();
    client->Sock.SSL().CertCAFile.clear();  // now the system store alone, which lacks the test CA
    EXPECT_FALSE(client->Login());
    EXPECT_EQ(client->Sock.LastError, 10091);
    client->Sock.SSL().CertCAFile = Certificates().CaFile().string();
    EXPECT_TRUE(client->Login()) << client->Sock.LastErrorDesc;
    EXPECT_TRUE(client->Sock.SSL().GetVerifyCert());
    client->Logout();
}

// The client-certificate and version settings against a TLS server on loopback.
class AiosmtpdTlsSettings : public ::testing::Test {
protected:
    AiosmtpdTlsSettings()
        : peer({.tls = Tls::Implicit,
                .certFile = Certificates().ServerCert(),
                .keyFile = Certificates().ServerKey()}) {
        client = ClientFor(peer, "localhost");
        client->FullSSL = true;
        client->Sock.SSL().CertCAFile = Certificates().CaFile().string();
    }
    // The start failed before anything of the session was sent.
    void ExpectRefused() {
        const std::size_t before = peer.Messages().size();
        EXPECT_FALSE(client->Login());
        EXPECT_EQ(client->Sock.LastError, 10091) << client->Sock.LastErrorDesc;
        EXPECT_FALSE(client->Sock.SSL().SSLEnabled());
        EXPECT_EQ(peer.Messages().size(), before);
    }
    AiosmtpdPeer peer;
    std::unique_ptr<TSmtpClient> client;
};

// A version pinned below what the server speaks (it takes TLS 1.2 and up) fails the start; it
// never falls back to the clear.
TEST_F(AiosmtpdTlsSettings, APinnedVersionTheServerRefusesFails) {
    client->Sock.SSL().SSLType = TSSLType::LT_TLSv1;
    ExpectRefused();
}

// A client certificate from a PKCS#12 file loads with its password (the server does not ask
// for one, so the session simply goes on), and a wrong password stops the start.
TEST_F(AiosmtpdTlsSettings, ClientCertificateFromAPfxFile) {
    client->Sock.SSL().PFXfile = Certificates().ClientPfx().string();
    client->Sock.SSL().KeyPassword = test::TestCertificates::PfxPassword();
    EXPECT_TRUE(Deliver(*client)) << client->Sock.LastErrorDesc;
    client->Sock.SSL().KeyPassword = "wrong";
    ExpectRefused();
}

#ifdef _WIN32
// Schannel takes a client certificate only with its key in the system's form: PEM files are
// refused with a text that says what to give instead.
TEST_F(AiosmtpdTlsSettings, PemClientCertificateIsRefusedOnWindows) {
    client->Sock.SSL().CertificateFile = Certificates().ServerCert().string();
    client->Sock.SSL().PrivateKeyFile = Certificates().ServerKey().string();
    ExpectRefused();
    EXPECT_NE(client->Sock.LastErrorDesc.find("PFXfile"), std::string::npos)
        << client->Sock.LastErrorDesc;
}
#endif

INSTANTIATE_TEST_SUITE_P(Modes, AiosmtpdTls,
                         ::testing::Values(TlsCase{"StartTlsByName", Tls::StartTls, "localhost"},
                                           TlsCase{"StartTlsByAddress", Tls::StartTls, "127.0.0.1"},
                                           TlsCase{"ImplicitByName", Tls::Implicit, "localhost"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lmv::mail
