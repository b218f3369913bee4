// The one network connection of the mail subsystem: a blocking TCP client connection that
// resolves a host, connects, writes byte strings and reads CR-LF lines with time-outs, and hands
// its reads and writes to its TLS layer while TLS is active.
//
// Failures: no operation throws. Every connecting, sending, receiving and TLS operation clears
// LastError/LastErrorDesc first and records the Winsock number of its failure (see sockapi.h):
// 10054 the peer closed while a read was waiting, 10055 a line grew beyond MaxLineLength,
// 10060 no data within the read time-out (or a bounded connect timed out), 10091 TLS failed,
// resolver codes 11001-11004, and the mapped errno of any failed socket call.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mail/net/sockapi.h"
#include "mail/net/tlslayer.h"

namespace lmv::mail {

class TNetClient;

enum class TSocketFamily { SF_Any, SF_IP4, SF_IP6 };

class TTcpConnection {
public:
    // A connection over the system's TLS layer.
    TTcpConnection();
    // A connection over the given TLS layer (the base TTlsLayer is the layer without TLS;
    // null gives the system's layer).
    explicit TTcpConnection(std::unique_ptr<TTlsLayer> tls);
    ~TTcpConnection();
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    // The computer's host name; "127.0.0.1" when the system reports none.
    static std::string LocalName();

    // Closes the connection, if one is open: TLS close notification, then (only when the
    // previous operation left no error) shutdown of the sending side and a drain of whatever
    // is still arriving, then the handle. Harmless when nothing is open. Keeps LastError.
    void CloseSocket();
    // Closes at once: no shutdown, no drain.
    void AbortSocket();
    // Binds to a local address and port before connecting. With "0.0.0.0", port "0", family
    // SF_Any and no socket yet it does nothing at all.
    void Bind(const std::string& ip, const std::string& port);
    // Resolves `ip` (host name or address literal; IPv4 first with PreferIP4) and `port`
    // (number or service name) and connects, bounded by ConnectionTimeout when it is above 0,
    // else by limits::kConnectMs (never the kernel's own minutes).
    void Connect(const std::string& ip, const std::string& port);
    // Starts TLS on the open connection; the handshake is bounded by ConnectionTimeout when
    // above 0. Failure: 10091 with the TLS layer's text. Whatever arrived before TLS starts
    // (the line buffer) is discarded: only what comes through TLS is ever read as a reply.
    void SSLDoConnect();
    // As above with an explicit bound in milliseconds for the handshake (0: none).
    void SSLDoConnect(int handshakeTimeoutMs);

    // Sends the bytes in pieces of at most SendMaxChunk; returns the count sent. The first
    // failure stops it. The whole call is bounded by SendTimeout (10060 when a peer stops
    // reading), plain or through TLS. Never raises SIGPIPE.
    std::size_t SendBuffer(const char* data, std::size_t length);
    void SendString(std::string_view data) { SendBuffer(data.data(), data.size()); }
    // Receives into `buffer` whatever the socket (or TLS layer) gives, up to `length` bytes;
    // returns the count. 0 from the peer is recorded as 10054.
    int RecvBuffer(char* buffer, int length);
    // The line buffer if it holds data, else the next piece from the socket, waiting up to
    // `timeoutMs` (-1: no limit). Empty with 10060 when nothing came, 10054 when the peer
    // closed.
    std::string RecvPacket(int timeoutMs);
    // The bytes up to the next `terminator` (in CR-LF line mode: CR LF, LF CR, lone CR or
    // lone LF), without it. What remains goes back into the line buffer, also after an error.
    std::string RecvTerminated(int timeoutMs, std::string_view terminator);
    // The next CR-LF line; empty when LastError is not 0.
    std::string RecvString(int timeoutMs);

    // Bytes waiting: decrypted bytes of an active TLS session, else the socket's count
    // (at most 65536); 0 when the query fails.
    int WaitingData();
    // The socket becomes readable (writable) within `timeoutMs` (-1: no limit). False at once
    // when no socket is open.
    bool CanRead(int timeoutMs);
    bool CanWrite(int timeoutMs);
    // Discards the line buffer and every byte still arriving; clears the error.
    void Purge();
    // Bytes received but not yet read as a line: the line buffer plus what the socket holds
    // (below TLS). Used to refuse data that a peer slipped in before a TLS start.
    std::size_t UnreadBytes();

    // A point in time after which every wait of this connection (connect, TLS handshake,
    // reads, writes) gives up with 10060, whatever its own time-out says.
    void SetDeadline(std::chrono::steady_clock::time_point at) { deadline_ = at; }
    void ClearDeadline() { deadline_.reset(); }
    // `timeoutMs` (-1: none) cut to what is left before the deadline.
    int Bounded(int timeoutMs) const;

    void ResetLastError();
    // Records the platform's last error when `sockResult` is the failure value (-1).
    int SockCheck(int sockResult);
    // Sets LastErrorDesc from LastError (nothing is raised).
    void ExceptCheck();
    // The text of LastError; for 10091 with a TLS error, the TLS layer's own text.
    std::string GetErrorDescEx() const;

    void SetNonBlockMode(bool on);
    bool NonBlockMode() const { return nonBlockMode_; }

    TTlsLayer& SSL() { return *ssl_; }
    const TTlsLayer& SSL() const { return *ssl_; }
    TSocketHandle Socket() const { return fd_; }
    bool IP6used() const { return ip6used_; }
    bool LastCR() const { return FLastCR; }
    bool LastLF() const { return FLastLF; }
    const TVarSin& LocalSin() const { return localSin_; }
    const TVarSin& RemoteSin() const { return remoteSin_; }

    // Settings.
    int MaxLineLength = 0;
    bool ConvertLineEnd = false;
    TSocketFamily Family = TSocketFamily::SF_Any;
    bool PreferIP4 = true;
    bool InterPacketTimeout = true;
    int SendMaxChunk = 65536;
    int NonblockSendTimeout = 15000;
    // Bound of one SendBuffer call in milliseconds (-1: none).
    int SendTimeout = -1;
    int ConnectionTimeout = 0;
    TNetClient* Owner = nullptr;

    // State.
    std::string LineBuffer;
    std::int64_t RecvCounter = 0;
    std::int64_t SendCounter = 0;
    int LastError = 0;
    std::string LastErrorDesc;

private:
    bool Resolve(const std::string& host, const std::string& port, TVarSin& out);
    bool CreateSocket(TAddrFamily family);
    bool WaitFor(bool forWrite, int timeoutMs);
    void ReadSinNames();
    int RecvInto(char* buffer, int length, int timeoutMs);

    std::unique_ptr<TTlsLayer> ssl_;
    TSocketHandle fd_ = kNoSocket;
    bool nonBlockMode_ = false;
    bool ip6used_ = false;
    bool FLastCR = false;
    bool FLastLF = false;
    TVarSin localSin_;
    TVarSin remoteSin_;
    std::string host_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace lmv::mail
