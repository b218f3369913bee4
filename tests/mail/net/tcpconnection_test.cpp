// The TCP line transport against a loopback peer driven by the test itself: the peer's writes
// land in the kernel before the connection reads, so packet boundaries are under the test's
// control without timing games.
#include "mail/net/tcpconnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"
#include "OnlyOn.h"
#include "mail/net/sockapi.h"

namespace lmv::mail {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 with a free port.
class Listener {
public:
    // Port 0 asks the system for a free port, which ListenOnLoopback writes back through its out
    // parameter. The port is kept as text because Connect takes the service as a string.
    explicit Listener(int backlog = 4) {
        int port = 0;
        fd_ = test::ListenOnLoopback(backlog, port);
        port_ = std::to_string(port);
    }
    // Closing the listening socket leaves the port with nobody listening, which ConnectFailures
    // relies on.
    ~Listener() { test::PeerClose(fd_); }
    const std::string& Port() const { return port_; }
    test::PeerSocket Accept() { return test::AcceptNoDelay(fd_); }

private:
    test::PeerSocket fd_ = test::kNoPeer;
    std::string port_;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        conn.Connect("127.0.0.1", listener.Port());
        ASSERT_EQ(conn.LastError, 0) << conn.LastErrorDesc;
        peer = listener.Accept();
        ASSERT_NE(peer, test::kNoPeer);
        // Every test below runs with line-end conversion on.
        conn.ConvertLineEnd = true;
    }
    // Tests that close the peer themselves set it to kNoPeer first.
    void TearDown() override { test::PeerClose(peer); }
    // Writes from the peer and waits until the bytes are readable on the connection.
    void PeerSays(const std::string& bytes) {
        // The send must go out whole. The wait for readability plus a short sleep lets every byte
        // of this write reach the connection's socket before RecvString runs, so each PeerSays
        // call acts as one packet.
        ASSERT_EQ(test::PeerSend(peer, bytes.data(), bytes.size()), long(bytes.size()));
        test::PeerReadable(conn.Socket(), 2000);
        std::this_thread::sleep_for(5ms);
    }
    std::string PeerReads() {
        std::string all;
        char buf[65536];
        // Reading stops once 200 ms pass with nothing readable, or when the connection ends or
        // fails. So it returns only after that quiet period follows the last byte.
        while (test::PeerReadable(peer, 200)) {
            const long n = test::PeerRecv(peer, buf, sizeof buf);
            if (n <= 0) break;
            all.append(buf, std::size_t(n));
        }
        return all;
    }

    Listener listener;
    TTcpConnection conn;
    test::PeerSocket peer = test::kNoPeer;
};

TEST_F(TransportTest, TwoLinesInOnePacketComeFromTwoReadsAndOneReceive) {
    PeerSays("250-first\r\n250 second\r\n");
    EXPECT_EQ(conn.RecvString(1000), "250-first");
    // The first receive took both lines; the second line stayed in LineBuffer. An unchanged
    // RecvCounter proves the second call made no receive.
    const auto received = conn.RecvCounter;
    EXPECT_EQ(conn.RecvString(1000), "250 second");
    EXPECT_EQ(conn.RecvCounter, received) << "the second line must come from the line buffer";
    EXPECT_EQ(conn.LastError, 0);
}

TEST_F(TransportTest, LineEndsOfEveryKindEndALine) {
    // CR LF, lone LF, LF CR and a lone CR followed by more text.
    PeerSays("a\r\nb\nc\n\rd\re\r\n");
    std::vector<std::string> lines;
    // "c\n\r" counts as one ending, not a line and an empty line. "d\re" shows a lone CR ending a
    // line when more text follows it.
    for (int i = 0; i < 5; ++i) lines.push_back(conn.RecvString(1000));
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(conn.LastError, 0);
}

TEST_F(TransportTest, CrLfSplitAcrossPacketsGivesOneLineAndDropsTheLf) {
    // A CR at the end of a packet ends the line at once, and LastCR remembers it. The LF that
    // opens the next packet is then dropped instead of giving an empty line. After "250 next\r\n"
    // ends on LF, LastCR is clear again.
    PeerSays("220 hello\r");
    EXPECT_EQ(conn.RecvString(1000), "220 hello");
    EXPECT_TRUE(conn.LastCR());
    PeerSays("\n250 next\r\n");
    EXPECT_EQ(conn.RecvString(1000), "250 next");
    EXPECT_FALSE(conn.LastCR());
    // An LF CR pair split the same way.
    PeerSays("x\n");
    EXPECT_EQ(conn.RecvString(1000), "x");
    // The CR that opens this packet completes the earlier LF, so "y" comes without an empty line
    // before it.
    PeerSays("\ry\r\n");
    EXPECT_EQ(conn.RecvString(1000), "y");
}

TEST_F(TransportTest, LineSplitAcrossPacketsIsJoined) {
    // The second half comes 60 ms later, well inside the 2000 ms wait, so RecvString keeps waiting
    // and joins "25" and "0 ok" into one line.
    std::thread writer([&] {
        test::PeerSend(peer, "25", 2);
        std::this_thread::sleep_for(60ms);
        test::PeerSend(peer, "0 ok\r\n", 6);
    });
    EXPECT_EQ(conn.RecvString(2000), "250 ok");
    writer.join();
    EXPECT_EQ(conn.LastError, 0);
}

TEST_F(TransportTest, SilencesTimeOutAndKeepThePartialLine) {
    PeerSays("abc");
    auto start = std::chrono::steady_clock::now();
    // A time-out returns an empty string with 10060 but keeps the unfinished "abc" in LineBuffer.
    // The next good read puts it in front of the new bytes and clears LastError and LastErrorDesc.
    EXPECT_EQ(conn.RecvString(100), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(conn.LastError, 10060);
    EXPECT_EQ(conn.LastErrorDesc, "Connection timed out");
    EXPECT_EQ(conn.LineBuffer, "abc");
    PeerSays("def\r\n");
    EXPECT_EQ(conn.RecvString(1000), "abcdef");
    EXPECT_EQ(conn.LastError, 0);
    EXPECT_EQ(conn.LastErrorDesc, "");
}

TEST_F(TransportTest, WithoutInterPacketTimeoutTheWholeLineIsBounded) {
    conn.InterPacketTimeout = false;
    std::thread writer([&] {
        // The eight bytes take about 320 ms in all, and each comes under 150 ms after the one
        // before. So the 10060 shows that the 150 ms bounds the whole line.
        for (int i = 0; i < 8; ++i) {
            test::PeerSend(peer, "x", 1);
            std::this_thread::sleep_for(40ms);
        }
    });
    EXPECT_EQ(conn.RecvString(150), "");
    EXPECT_EQ(conn.LastError, 10060);
    writer.join();
}

TEST_F(TransportTest, PeerClosingIsConnectionReset) {
    // An orderly close by the peer is reported with the same number as a reset.
    test::PeerClose(peer);
    peer = test::kNoPeer;
    EXPECT_EQ(conn.RecvString(2000), "");
    EXPECT_EQ(conn.LastError, 10054);
    EXPECT_EQ(conn.LastErrorDesc, "Connection reset by peer");
}

TEST_F(TransportTest, OverlongLineIsRefused) {
    conn.MaxLineLength = 10;
    // Twenty bytes with no line end pass MaxLineLength 10. The read gives up with an empty string
    // and 10055 rather than waiting for the end.
    PeerSays(std::string(20, 'x'));
    EXPECT_EQ(conn.RecvString(1000), "");
    EXPECT_EQ(conn.LastError, 10055);
}

TEST_F(TransportTest, SendingInPiecesDeliversEveryByte) {
    // The 48 bytes go out in seven pieces of at most 7 bytes. SendBuffer must still return the
    // full length, and SendCounter must count every byte.
    conn.SendMaxChunk = 7;
    const std::string data = "MAIL FROM:<someone@example.com>\r\nRCPT TO:<x@y>\r\n";
    EXPECT_EQ(conn.SendBuffer(data.data(), data.size()), data.size());
    EXPECT_EQ(conn.LastError, 0);
    EXPECT_EQ(conn.SendCounter, std::int64_t(data.size()));
    EXPECT_EQ(PeerReads(), data);
}

TEST_F(TransportTest, WritingToAClosedPeerFailsWithoutKillingTheProcess) {
    test::PeerClose(peer);
    peer = test::kNoPeer;
    std::string big(1 << 20, 'x');
    int error = 0;
    // The first writes may still be taken into kernel buffers before the reset arrives, so the
    // loop sends up to 20 MiB until one fails. Getting to the check at all shows the write raised
    // no SIGPIPE.
    for (int i = 0; i < 20 && error == 0; ++i) {
        conn.SendString(big);
        error = conn.LastError;
    }
    EXPECT_EQ(error, 10054);  // no SIGPIPE: we are still here
}

TEST_F(TransportTest, CloseAfterSuccessShutsDownAndDrains) {
    PeerSays("221 bye\r\nleftover");
    EXPECT_EQ(conn.RecvString(1000), "221 bye");
    // After a good read, closing shuts down and reads away "leftover". The peer therefore sees an
    // ordinary end (a receive of 0) and no reset.
    conn.CloseSocket();
    EXPECT_EQ(conn.Socket(), kNoSocket);
    char c;
    EXPECT_EQ(test::PeerRecv(peer, &c, 1), 0) << "an orderly close, not a reset";
}

TEST_F(TransportTest, CloseAfterFailureNeitherShutsDownNorDrains) {
    LMV_LINUX_ONLY(
        "shows the missing drain by the reset Linux sends for unread bytes at close; "
        "Wine's closesocket ends such a connection in order");
    EXPECT_EQ(conn.RecvString(50), "");
    ASSERT_EQ(conn.LastError, 10060);
    // Unread bytes at close: without the drain the kernel answers with a reset.
    PeerSays("unread");
    // After a failure, closing skips the shutdown and the drain. On Linux the unread bytes then
    // make the kernel reset the connection, so the peer's receive fails with 10054.
    conn.CloseSocket();
    EXPECT_EQ(conn.Socket(), kNoSocket);
    EXPECT_EQ(conn.LastError, 10060) << "closing keeps the error it found";
    char c;
    EXPECT_EQ(test::PeerRecv(peer, &c, 1), -1);
    EXPECT_EQ(sock::LastError(), 10054);
}

TEST(Transport, ClosedOrNeverOpenedConnectionFailsAtOnce) {
    TTcpConnection conn;
    auto start = std::chrono::steady_clock::now();
    // A connection that was never opened returns at once with 10060 instead of waiting the 5000
    // ms. Sending reports 10038.
    EXPECT_EQ(conn.RecvString(5000), "");
    EXPECT_EQ(conn.LastError, 10060);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    conn.SendString("NOOP\r\n");
    EXPECT_EQ(conn.LastError, 10038);
    conn.CloseSocket();  // harmless
    EXPECT_EQ(conn.Socket(), kNoSocket);
}

TEST(Transport, ConnectFailures) {
    TTcpConnection conn;
    std::string freePort;
    {
        Listener l;  // a port nobody listens on once the listener is gone
        freePort = l.Port();
    }
    // Nothing listens on the freed port, so the attempt is refused.
    conn.Connect("127.0.0.1", freePort);
    EXPECT_EQ(conn.LastError, 10061);
    EXPECT_EQ(conn.LastErrorDesc, "Connection refused");
    conn.CloseSocket();

    conn.Connect("no-such-host.invalid", "25");
    // The .invalid name does not resolve. The resolver may call this host not found, try again or
    // no data, so any of the three numbers passes.
    EXPECT_TRUE(conn.LastError == 11001 || conn.LastError == 11002 || conn.LastError == 11004)
        << conn.LastError;
    EXPECT_FALSE(conn.LastErrorDesc.empty());

    // An unknown service name maps to 10109, which has no text of its own in GetErrorDesc.
    conn.Connect("127.0.0.1", "no-such-service");
    EXPECT_EQ(conn.LastError, 10109);
}

TEST(Transport, HostNamesResolveToIPv4First) {
    Listener l;
    TTcpConnection conn;
    conn.Connect("localhost", l.Port());
    ASSERT_EQ(conn.LastError, 0) << conn.LastErrorDesc;
    EXPECT_FALSE(conn.IP6used());
    EXPECT_EQ(conn.RemoteSin().IP(), "127.0.0.1");
    EXPECT_EQ(std::to_string(conn.RemoteSin().Port()), l.Port());
    EXPECT_EQ(conn.LocalSin().IP(), "127.0.0.1");
}

TEST(Transport, BoundedConnectTimesOut) {
    // A listener whose accept queue is full drops further connection attempts unanswered.
    Listener l(0);
    std::vector<std::unique_ptr<TTcpConnection>> fillers;
    // Three connections fill the queue of the backlog-0 listener. Each has a 200 ms connect bound,
    // so filling the queue cannot hang. The fourth attempt then gets no answer and must give up
    // with 10060 well inside 3 s.
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<TTcpConnection>());
        fillers.back()->ConnectionTimeout = 200;
        fillers.back()->Connect("127.0.0.1", l.Port());
    }
    TTcpConnection conn;
    conn.ConnectionTimeout = 200;
    auto start = std::chrono::steady_clock::now();
    conn.Connect("127.0.0.1", l.Port());
    EXPECT_EQ(conn.LastError, 10060);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Transport, WithoutTlsLibraryTlsCannotStart) {
    Listener l;
    TTcpConnection conn(std::make_unique<TTlsLayer>());
    conn.Connect("127.0.0.1", l.Port());
    ASSERT_EQ(conn.LastError, 0);
    // With the base TTlsLayer the TCP connect succeeds, but starting TLS fails with 10091 and that
    // fixed text, and SSL stays off.
    conn.SSLDoConnect();
    EXPECT_EQ(conn.LastError, 10091);
    EXPECT_EQ(conn.LastErrorDesc, "SSL/TLS support is not compiled!");
    EXPECT_FALSE(conn.SSL().SSLEnabled());
}

TEST(Transport, LocalNameIsNeverEmpty) {
    // LocalName gives TSmtpClient its default SystemName, the name sent after EHLO and HELO, so it
    // must not be empty.
    EXPECT_FALSE(TTcpConnection::LocalName().empty());
}

}  // namespace
}  // namespace lmv::mail
