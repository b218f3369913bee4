// The TCP line transport over the socket layer (sockapi.h), with errors in Winsock numbering.
#include "mail/net/tcpconnection.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "mail/net/netlimits.h"
#include "mail/net/sockapi.h"

namespace lmv::mail {

namespace {

// Resolves, connects, sends and reads over the sock:: functions, and hands reads and writes to the
// TLS layer ssl_ once it is enabled. Each public operation clears LastError, does its work and
// ends with ExceptCheck, so LastErrorDesc always matches LastError. Every wait passes through
// Bounded, so an optional deadline shortens any time-out. Reads are layered: RecvInto fetches raw
// bytes, RecvPacket serves LineBuffer first or else waits for the next piece, and RecvTerminated
// gathers pieces up to a terminator and puts the rest back into LineBuffer. kMaxPacket caps the
// count WaitingData reports, so one RecvPacket reads at most 65536 bytes.
constexpr int kMaxPacket = 65536;

using SteadyClock = std::chrono::steady_clock;

// Milliseconds since `since`, used to spend the send and read time budgets.
int ElapsedMs(SteadyClock::time_point since) {
    return int(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

// Four decimal parts of digits only, each 0 to 255.
bool IsIP4(const std::string& host) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9') {
            value = value * 10 + (host[i] - '0');
            if (value > 255) return false;
            ++i;
        }
        // An empty part ("1..2", a trailing dot, an empty host) fails here, and so does a part of
        // more than three digits ("0001").
        if (i == start || i - start > 3) return false;
        ++parts;
        if (i == host.size()) return parts == 4;
        // A dot after the fourth part ("1.2.3.4.") or any other character fails.
        if (host[i] != '.' || parts == 4) return false;
        ++i;
    }
}

}  // namespace

TTcpConnection::TTcpConnection() : TTcpConnection(MakeSystemTlsLayer()) {}

// A null layer is replaced by the system's, so ssl_ is never null: every method dereferences it
// without a check.
TTcpConnection::TTcpConnection(std::unique_ptr<TTlsLayer> tls)
    : ssl_(tls ? std::move(tls) : MakeSystemTlsLayer()) {}

TTcpConnection::~TTcpConnection() {
    AbortSocket();
}

std::string TTcpConnection::LocalName() {
    std::string name = sock::HostName();
    return name.empty() ? "127.0.0.1" : name;
}

void TTcpConnection::ResetLastError() {
    LastError = 0;
    LastErrorDesc.clear();
}

// Any other result leaves LastError as it was, so the return is not always this call's own error.
int TTcpConnection::SockCheck(int sockResult) {
    if (sockResult == -1) LastError = sock::LastError();
    return LastError;
}

void TTcpConnection::ExceptCheck() {
    LastErrorDesc = GetErrorDescEx();
}

std::string TTcpConnection::GetErrorDescEx() const {
    // Every TLS failure in this file is recorded as 10091, and Winsock that failed to start
    // reports the same number; a nonzero TLS error tells the two apart.
    if (LastError == WSASYSNOTREADY && ssl_->LastError != 0) return ssl_->LastErrorDesc;
    return GetErrorDesc(LastError);
}

void TTcpConnection::SetNonBlockMode(bool on) {
    nonBlockMode_ = on;
    // With no socket open, CreateSocket applies the stored mode to the next socket.
    if (fd_ != kNoSocket) sock::SetNonBlocking(fd_, on);
}

// With a deadline 3000 ms away, 5000 becomes 3000 and -1 becomes 3000; once the deadline has
// passed the result is 0.
int TTcpConnection::Bounded(int timeoutMs) const {
    if (!deadline_) return timeoutMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - SteadyClock::now())
            .count();
    const int leftMs = int(std::clamp<long long>(left, 0, INT32_MAX));
    return timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
}

bool TTcpConnection::Resolve(const std::string& host, const std::string& port, TVarSin& out) {
    TAddrFamily family = TAddrFamily::Unspec;
    // A socket already opened by Bind fixes the family, so the address found matches it.
    if (fd_ != kNoSocket) {
        family = ip6used_ ? TAddrFamily::IP6 : TAddrFamily::IP4;
    } else if (Family == TSocketFamily::SF_IP4) {
        family = TAddrFamily::IP4;
    } else if (Family == TSocketFamily::SF_IP6) {
        family = TAddrFamily::IP6;
    } else if (IsIP4(host)) {
        family = TAddrFamily::IP4;
    } else if (sock::IsIP6Literal(host)) {
        family = TAddrFamily::IP6;
    }

    auto lookup = [&](TAddrFamily fam) {
        const char* node = host.c_str();
        bool passive = false;
        // The any-address and the loopback address are asked for without naming a host.
        if (host == "0.0.0.0" || host == "::0") {
            node = nullptr;
            passive = true;
        } else if (host == "127.0.0.1" || host == "::1") {
            node = nullptr;
        }
        LastError = sock::Resolve(node, port, fam, passive, out);
        return LastError == 0;
    };

    if (family != TAddrFamily::Unspec) return lookup(family);
    const auto first = PreferIP4 ? TAddrFamily::IP4 : TAddrFamily::IP6;
    const auto second = PreferIP4 ? TAddrFamily::IP6 : TAddrFamily::IP4;
    // The second family is tried only when the first lookup fails; LastError then holds the second
    // one's result.
    return lookup(first) || lookup(second);
}

bool TTcpConnection::CreateSocket(TAddrFamily family) {
    const TSocketHandle s = sock::OpenStream(family);
    if (s == kNoSocket) {
        SockCheck(-1);
        return false;
    }
    fd_ = s;
    ip6used_ = family == TAddrFamily::IP6;
    // Each new socket starts with an empty line buffer and zeroed counters.
    LineBuffer.clear();
    RecvCounter = SendCounter = 0;
    if (nonBlockMode_) sock::SetNonBlocking(fd_, true);
    return true;
}

void TTcpConnection::ReadSinNames() {
    sock::LocalAddress(fd_, localSin_);
    sock::PeerAddress(fd_, remoteSin_);
}

void TTcpConnection::Bind(const std::string& ip, const std::string& port) {
    ResetLastError();
    // Opening no socket here lets Connect pick the family from the address it resolves.
    if (fd_ == kNoSocket && Family == TSocketFamily::SF_Any && ip == "0.0.0.0" && port == "0")
        return;
    TVarSin sin;
    if (Resolve(ip, port, sin) && (fd_ != kNoSocket || CreateSocket(sin.Family()))) {
        LastError = sock::Bind(fd_, sin);
        if (LastError == 0) ReadSinNames();
    }
    LineBuffer.clear();
    ExceptCheck();
}

void TTcpConnection::Connect(const std::string& ip, const std::string& port) {
    ResetLastError();
    TVarSin sin;
    if (Resolve(ip, port, sin) && (fd_ != kNoSocket || CreateSocket(sin.Family()))) {
        // Always bounded: a dropped SYN would otherwise wait for the kernel, minutes a try.
        const int bound = Bounded(ConnectionTimeout > 0 ? ConnectionTimeout : limits::kConnectMs);
        sock::SetNonBlocking(fd_, true);
        LastError = sock::StartConnect(fd_, sin);
        if (LastError == WSAEWOULDBLOCK) {
            LastError = 0;
            // False with LastError still 0 means the bound ran out, because a select failure has
            // already recorded its own error.
            if (!WaitFor(true, bound)) {
                if (LastError == 0) LastError = WSAETIMEDOUT;
            } else {
                // Writability, or the exception set, does not tell success from refusal: SO_ERROR
                // does.
                LastError = sock::PendingError(fd_);
            }
        }
        sock::SetNonBlocking(fd_, nonBlockMode_);
        if (LastError == 0) {
            ReadSinNames();
            // The host name is kept for TLS, which uses it for the certificate name check and SNI.
            host_ = ip;
        }
    }
    LineBuffer.clear();
    FLastCR = FLastLF = false;
    ExceptCheck();
}

void TTcpConnection::SSLDoConnect() {
    SSLDoConnect(ConnectionTimeout);
}

void TTcpConnection::SSLDoConnect(int handshakeTimeoutMs) {
    ResetLastError();
    // Bytes that came before the handshake were never protected: they are not a reply.
    LineBuffer.clear();
    FLastCR = FLastLF = false;
    if (fd_ == kNoSocket) {
        ssl_->LastError = -1;
        ssl_->LastErrorDesc = "TLS cannot start: the connection is not open";
        // The TLS layer is given its own text, so GetErrorDescEx reports it for 10091.
        LastError = WSASYSNOTREADY;
    } else if (!ssl_->Connect(
                   {fd_, host_,
                    std::max(1, Bounded(handshakeTimeoutMs > 0 ? handshakeTimeoutMs : -1))})) {
        LastError = WSASYSNOTREADY;
    }
    ExceptCheck();
}

void TTcpConnection::AbortSocket() {
    if (ssl_->SSLEnabled()) ssl_->Shutdown();
    sock::Close(fd_);
    // fd_ becomes kNoSocket, so a second call closes nothing.
    fd_ = kNoSocket;
    ip6used_ = false;
}

void TTcpConnection::CloseSocket() {
    if (ssl_->SSLEnabled()) ssl_->Shutdown();
    // The shutdown and drain run only after an operation that left no error.
    if (fd_ != kNoSocket && LastError == 0) {
        sock::ShutdownSend(fd_);
        Purge();
    }
    AbortSocket();
}

void TTcpConnection::Purge() {
    // A 1 ms pause lets bytes still in flight reach the socket count before the first check.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    while (!LineBuffer.empty() || WaitingData() > 0) {
        RecvPacket(0);
        if (LastError != 0) break;
    }
    ResetLastError();
}

std::size_t TTcpConnection::SendBuffer(const char* data, std::size_t length) {
    std::size_t pos = 0;
    ResetLastError();
    const auto started = SteadyClock::now();
    // What is left of this call's bound (-1: none), after the deadline too.
    auto left = [&] {
        // SendTimeout 5000 with 1200 ms spent leaves 3800, which Bounded may cut to the deadline;
        // -1 stays unbounded unless a deadline is set.
        const int own = SendTimeout < 0 ? -1 : std::max(0, SendTimeout - ElapsedMs(started));
        return Bounded(own);
    };
    while (pos < length && LastError == 0) {
        // A SendMaxChunk of 0 or less counts as 1; 100000 bytes with 65536 go out as 65536, then
        // 34464.
        int piece = int(std::min<std::size_t>(std::max(SendMaxChunk, 1), length - pos));
        int sent = 0;
        if (ssl_->SSLEnabled()) {
            switch (ssl_->SendBuffer(data + pos, piece, left(), sent)) {
                case TTlsIo::Ok:
                    break;
                case TTlsIo::TimedOut:
                    LastError = WSAETIMEDOUT;
                    break;
                default:
                    LastError = WSASYSNOTREADY;
                    break;
            }
        } else {
            // Never blocks inside send(): a peer that stops reading costs the bound, not ever.
            int error = 0;
            const long n =
                sock::SendSome(fd_, data + pos, std::size_t(piece), nonBlockMode_, error);
            if (n >= 0) {
                sent = int(n);
            } else if (error == WSAEINTR) {
                // An interrupted send is retried with no progress.
                continue;
            } else if (error == WSAEWOULDBLOCK) {
                // The bound is checked here as well: a socket may report room it then does not
                // take (Wine's does), which must not turn the wait into a busy loop.
                const int wait = left();
                // A wait of 0 means the bound is spent. `sent` stays 0 on this path, so the same
                // piece is sent again once the socket turns writable.
                if ((wait == 0 || !WaitFor(true, wait)) && LastError == 0) LastError = WSAETIMEDOUT;
            } else {
                LastError = error;
            }
        }
        // On failure `pos` counts only the bytes accepted before it.
        pos += std::size_t(sent);
        SendCounter += sent;
    }
    ExceptCheck();
    return pos;
}

bool TTcpConnection::WaitFor(bool forWrite, int timeoutMs) {
    if (fd_ == kNoSocket) return false;
    int error = 0;
    // A time-out (rc 0) leaves LastError untouched; callers decide whether it counts as an error.
    const int rc = sock::Wait(fd_, forWrite, Bounded(timeoutMs), error);
    if (rc < 0) LastError = error;
    return rc > 0;
}

bool TTcpConnection::CanRead(int timeoutMs) {
    return WaitFor(false, timeoutMs);
}

bool TTcpConnection::CanWrite(int timeoutMs) {
    return WaitFor(true, timeoutMs);
}

int TTcpConnection::WaitingData() {
    if (ssl_->SSLEnabled()) {
        // Bytes already decrypted inside the TLS layer do not show in the socket's count, so they
        // are checked first.
        int pending = ssl_->WaitingData();
        if (pending > 0) return pending;
    }
    if (fd_ == kNoSocket) return 0;
    const int count = sock::Available(fd_);
    return count < 0 ? 0 : std::min(count, kMaxPacket);
}

std::size_t TTcpConnection::UnreadBytes() {
    // The socket count is the raw one, below TLS, with a failed query counted as 0.
    const int count = fd_ != kNoSocket ? sock::Available(fd_) : 0;
    return LineBuffer.size() + std::size_t(std::max(count, 0));
}

int TTcpConnection::RecvInto(char* buffer, int length, int timeoutMs) {
    int received = 0;
    timeoutMs = Bounded(timeoutMs);
    if (ssl_->SSLEnabled()) {
        switch (ssl_->RecvBuffer(buffer, length, timeoutMs, received)) {
            case TTlsIo::Ok:
                break;
            case TTlsIo::Closed:
                LastError = WSAECONNRESET;
                break;
            case TTlsIo::TimedOut:
                LastError = WSAETIMEDOUT;
                break;
            case TTlsIo::Failed:
                LastError = WSASYSNOTREADY;
                break;
        }
    } else {
        int error = 0;
        const long n = sock::RecvSome(fd_, buffer, std::size_t(length), error);
        // A plain recv of 0 is the peer's orderly close, reported as 10054 like a reset.
        if (n == 0)
            LastError = WSAECONNRESET;
        else if (n < 0)
            LastError = error;
        received = n > 0 ? int(n) : 0;
    }
    RecvCounter += received;
    return received;
}

int TTcpConnection::RecvBuffer(char* buffer, int length) {
    ResetLastError();
    int n = RecvInto(buffer, length, -1);
    ExceptCheck();
    return n;
}

std::string TTcpConnection::RecvPacket(int timeoutMs) {
    ResetLastError();
    std::string result;
    if (!LineBuffer.empty()) {
        result.swap(LineBuffer);
    } else {
        // The thread yields once before the socket is polled.
        std::this_thread::yield();
        int waiting = WaitingData();
        if (waiting <= 0) {
            if (CanRead(timeoutMs)) {
                waiting = WaitingData();
                // Readable with nothing to read: the peer has closed.
                if (waiting <= 0) LastError = WSAECONNRESET;
            } else if (LastError == 0) {
                LastError = WSAETIMEDOUT;
            }
        }
        if (LastError == 0 && waiting > 0) {
            result.resize(std::size_t(waiting));
            // RecvInto may return fewer bytes than were waiting, so the string is cut to `n`.
            int n = RecvInto(result.data(), waiting, timeoutMs);
            result.resize(std::size_t(n));
        }
    }
    if (ConvertLineEnd && !result.empty()) {
        // The second half of a line end split across two pieces.
        if (FLastCR && result.front() == '\n')
            result.erase(0, 1);
        else if (FLastLF && result.front() == '\r')
            result.erase(0, 1);
        FLastCR = FLastLF = false;
    }
    ExceptCheck();
    return result;
}

std::string TTcpConnection::RecvTerminated(int timeoutMs, std::string_view terminator) {
    ResetLastError();
    if (terminator.empty()) return {};
    // Only CR-LF line mode with conversion turned on accepts all four line-end forms.
    const bool crlfMode = ConvertLineEnd && terminator == "\r\n";
    std::string gathered;
    std::size_t searched = 0;  // bytes of `gathered` already known to hold no line end
    std::size_t lineEnd = std::string::npos;
    std::size_t endLength = 0;
    while (true) {
        auto started = SteadyClock::now();
        gathered += RecvPacket(timeoutMs);
        if (LastError != 0) break;
        if (crlfMode) {
            // A CR or LF as the last gathered byte has no next byte yet and is taken as a lone
            // line end.
            auto at = gathered.find_first_of("\r\n", searched);
            if (at != std::string::npos) {
                lineEnd = at;
                char next = at + 1 < gathered.size() ? gathered[at + 1] : '\0';
                if (gathered[at] == '\r' && next == '\n') {
                    endLength = 2;
                } else if (gathered[at] == '\n' && next == '\r') {
                    endLength = 2;
                } else {
                    // The flag lets RecvPacket drop the matching LF or CR when it arrives as the
                    // first byte of the next piece.
                    endLength = 1;
                    (gathered[at] == '\r' ? FLastCR : FLastLF) = true;
                }
            }
            searched = gathered.size();
        } else {
            auto at = gathered.find(terminator, searched);
            if (at != std::string::npos) {
                lineEnd = at;
                endLength = terminator.size();
            }
            // The search resumes terminator.size()-1 bytes back, so a terminator split across
            // pieces is still found: ".\r\n" with 10 bytes gathered resumes at 8.
            searched =
                gathered.size() >= terminator.size() ? gathered.size() - terminator.size() + 1 : 0;
        }
        // The limit applies to everything gathered, including bytes after the line end.
        if (MaxLineLength > 0 && gathered.size() > std::size_t(MaxLineLength)) {
            LastError = WSAENOBUFS;
            break;
        }
        if (lineEnd != std::string::npos) break;
        // With InterPacketTimeout each piece gets the whole time-out; without it the budget
        // shrinks, so 5000 less 1800 spent leaves 3200 ms.
        if (!InterPacketTimeout && timeoutMs >= 0) {
            timeoutMs -= ElapsedMs(started);
            if (timeoutMs <= 0) {
                LastError = WSAETIMEDOUT;
                break;
            }
        }
    }
    std::string result;
    if (lineEnd != std::string::npos) {
        result = gathered.substr(0, lineEnd);
        gathered.erase(0, lineEnd + endLength);
    }
    // The remainder goes back to LineBuffer even after an error, so no received byte is lost.
    LineBuffer = std::move(gathered);
    ExceptCheck();
    return result;
}

std::string TTcpConnection::RecvString(int timeoutMs) {
    std::string line = RecvTerminated(timeoutMs, "\r\n");
    // A partial line read before an error is discarded here, though RecvTerminated has kept it in
    // LineBuffer.
    if (LastError != 0) return {};
    return line;
}

}  // namespace lmv::mail
