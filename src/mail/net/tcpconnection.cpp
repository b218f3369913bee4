// The TCP line transport over POSIX sockets, with errors in Winsock numbering.
#include "mail/net/tcpconnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "mail/net/netlimits.h"
#include "mail/net/sockapi.h"
#include "mail/net/tls_openssl.h"

namespace lmv::mail {

namespace {

constexpr int kMaxPacket = 65536;

using SteadyClock = std::chrono::steady_clock;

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
        if (i == start || i - start > 3) return false;
        ++parts;
        if (i == host.size()) return parts == 4;
        if (host[i] != '.' || parts == 4) return false;
        ++i;
    }
}

bool IsIP6(const std::string& host) {
    in6_addr a{};
    return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

void SetFdNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

}  // namespace

std::string TVarSin::IP() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&addr)->sin_addr, text,
                  sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr, text,
                  sizeof text);
    }
    return text;
}

int TVarSin::Port() const {
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    return 0;
}

TTcpConnection::TTcpConnection() : TTcpConnection(std::make_unique<TTlsOpenSsl>()) {}

TTcpConnection::TTcpConnection(std::unique_ptr<TTlsLayer> tls)
    : ssl_(tls ? std::move(tls) : std::make_unique<TTlsOpenSsl>()) {}

TTcpConnection::~TTcpConnection() {
    AbortSocket();
}

std::string TTcpConnection::LocalName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "127.0.0.1";
    return name;
}

void TTcpConnection::ResetLastError() {
    LastError = 0;
    LastErrorDesc.clear();
}

int TTcpConnection::SockCheck(int sockResult) {
    if (sockResult == -1) LastError = WinsockFromErrno(errno);
    return LastError;
}

void TTcpConnection::ExceptCheck() {
    LastErrorDesc = GetErrorDescEx();
}

std::string TTcpConnection::GetErrorDescEx() const {
    if (LastError == WSASYSNOTREADY && ssl_->LastError != 0) return ssl_->LastErrorDesc;
    return GetErrorDesc(LastError);
}

void TTcpConnection::SetNonBlockMode(bool on) {
    nonBlockMode_ = on;
    if (fd_ >= 0) SetFdNonBlocking(fd_, on);
}

int TTcpConnection::Bounded(int timeoutMs) const {
    if (!deadline_) return timeoutMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ -
                                                                            SteadyClock::now())
                          .count();
    const int leftMs = int(std::clamp<long long>(left, 0, INT32_MAX));
    return timeoutMs < 0 ? leftMs : std::min(timeoutMs, leftMs);
}

bool TTcpConnection::Resolve(const std::string& host, const std::string& port, TVarSin& out) {
    int family = AF_UNSPEC;
    if (fd_ >= 0) {
        family = ip6used_ ? AF_INET6 : AF_INET;
    } else if (Family == TSocketFamily::SF_IP4) {
        family = AF_INET;
    } else if (Family == TSocketFamily::SF_IP6) {
        family = AF_INET6;
    } else if (IsIP4(host)) {
        family = AF_INET;
    } else if (IsIP6(host)) {
        family = AF_INET6;
    }

    auto lookup = [&](int fam) {
        addrinfo hints{};
        hints.ai_family = fam;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        const char* node = host.c_str();
        // The any-address and the loopback address are asked for without naming a host.
        if (host == "0.0.0.0" || host == "::0") {
            node = nullptr;
            hints.ai_flags |= AI_PASSIVE;
        } else if (host == "127.0.0.1" || host == "::1") {
            node = nullptr;
        }
        addrinfo* result = nullptr;
        errno = 0;
        int rc = getaddrinfo(node, port.c_str(), &hints, &result);
        if (rc != 0 || result == nullptr) {
            LastError = rc != 0 ? WinsockFromResolver(rc, errno) : WSAHOST_NOT_FOUND;
            return false;
        }
        std::memcpy(&out.addr, result->ai_addr, result->ai_addrlen);
        out.length = result->ai_addrlen;
        freeaddrinfo(result);
        LastError = 0;
        return true;
    };

    if (family != AF_UNSPEC) return lookup(family);
    int first = PreferIP4 ? AF_INET : AF_INET6;
    int second = PreferIP4 ? AF_INET6 : AF_INET;
    return lookup(first) || lookup(second);
}

bool TTcpConnection::CreateSocket(int family) {
    int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        SockCheck(-1);
        return false;
    }
    // Lines and data batches go out as soon as they are written: with Nagle's algorithm the
    // second batch of message data would wait for the server's delayed acknowledgement.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    ip6used_ = family == AF_INET6;
    LineBuffer.clear();
    RecvCounter = SendCounter = 0;
    if (nonBlockMode_) SetFdNonBlocking(fd_, true);
    return true;
}

void TTcpConnection::ReadSinNames() {
    localSin_.length = sizeof localSin_.addr;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&localSin_.addr), &localSin_.length) != 0)
        localSin_ = {};
    remoteSin_.length = sizeof remoteSin_.addr;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&remoteSin_.addr), &remoteSin_.length) != 0)
        remoteSin_ = {};
}

void TTcpConnection::Bind(const std::string& ip, const std::string& port) {
    ResetLastError();
    if (fd_ < 0 && Family == TSocketFamily::SF_Any && ip == "0.0.0.0" && port == "0") return;
    TVarSin sin;
    if (Resolve(ip, port, sin) && (fd_ >= 0 || CreateSocket(sin.Family()))) {
        if (SockCheck(bind(fd_, reinterpret_cast<const sockaddr*>(&sin.addr), sin.length)) == 0)
            ReadSinNames();
    }
    LineBuffer.clear();
    ExceptCheck();
}

void TTcpConnection::Connect(const std::string& ip, const std::string& port) {
    ResetLastError();
    TVarSin sin;
    if (Resolve(ip, port, sin) && (fd_ >= 0 || CreateSocket(sin.Family()))) {
        const auto* addr = reinterpret_cast<const sockaddr*>(&sin.addr);
        // Always bounded: a dropped SYN would otherwise wait for the kernel, minutes a try.
        const int bound = Bounded(ConnectionTimeout > 0 ? ConnectionTimeout : limits::kConnectMs);
        SetFdNonBlocking(fd_, true);
        if (connect(fd_, addr, sin.length) != 0) {
            if (errno == EINPROGRESS || errno == EWOULDBLOCK) {
                if (!WaitFor(POLLOUT, bound)) {
                    if (LastError == 0) LastError = WSAETIMEDOUT;
                } else {
                    int soError = 0;
                    socklen_t len = sizeof soError;
                    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
                    LastError = WinsockFromErrno(soError);
                }
            } else {
                SockCheck(-1);
            }
        }
        SetFdNonBlocking(fd_, nonBlockMode_);
        if (LastError == 0) {
            ReadSinNames();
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
    if (fd_ < 0) {
        ssl_->LastError = -1;
        ssl_->LastErrorDesc = "TLS cannot start: the connection is not open";
        LastError = WSASYSNOTREADY;
    } else if (!ssl_->Connect({fd_, host_, std::max(1, Bounded(handshakeTimeoutMs > 0
                                                                 ? handshakeTimeoutMs
                                                                 : -1))})) {
        LastError = WSASYSNOTREADY;
    }
    ExceptCheck();
}

void TTcpConnection::AbortSocket() {
    if (ssl_->SSLEnabled()) ssl_->Shutdown();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    ip6used_ = false;
}

void TTcpConnection::CloseSocket() {
    if (ssl_->SSLEnabled()) ssl_->Shutdown();
    if (fd_ >= 0 && LastError == 0) {
        shutdown(fd_, SHUT_WR);
        Purge();
    }
    AbortSocket();
}

void TTcpConnection::Purge() {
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
        const int own = SendTimeout < 0 ? -1 : std::max(0, SendTimeout - ElapsedMs(started));
        return Bounded(own);
    };
    while (pos < length && LastError == 0) {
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
            ssize_t n = send(fd_, data + pos, std::size_t(piece), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n >= 0) {
                sent = int(n);
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitFor(POLLOUT, left()) && LastError == 0) LastError = WSAETIMEDOUT;
            } else {
                SockCheck(-1);
            }
        }
        pos += std::size_t(sent);
        SendCounter += sent;
    }
    ExceptCheck();
    return pos;
}

bool TTcpConnection::WaitFor(short events, int timeoutMs) {
    if (fd_ < 0) return false;
    timeoutMs = Bounded(timeoutMs);
    pollfd p{fd_, events, 0};
    auto start = SteadyClock::now();
    while (true) {
        int wait = timeoutMs < 0 ? -1 : std::max(0, timeoutMs - ElapsedMs(start));
        int rc = poll(&p, 1, wait);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) {
            SockCheck(-1);
            return false;
        }
    }
}

bool TTcpConnection::CanRead(int timeoutMs) {
    return WaitFor(POLLIN, timeoutMs);
}

bool TTcpConnection::CanWrite(int timeoutMs) {
    return WaitFor(POLLOUT, timeoutMs);
}

int TTcpConnection::WaitingData() {
    if (ssl_->SSLEnabled()) {
        int pending = ssl_->WaitingData();
        if (pending > 0) return pending;
    }
    if (fd_ < 0) return 0;
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0) return 0;
    return std::min(count, kMaxPacket);
}

std::size_t TTcpConnection::UnreadBytes() {
    int count = 0;
    if (fd_ >= 0 && ioctl(fd_, FIONREAD, &count) != 0) count = 0;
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
        ssize_t n;
        do n = recv(fd_, buffer, std::size_t(length), 0);
        while (n < 0 && errno == EINTR);
        if (n == 0)
            LastError = WSAECONNRESET;
        else if (n < 0)
            SockCheck(-1);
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
            auto at = gathered.find_first_of("\r\n", searched);
            if (at != std::string::npos) {
                lineEnd = at;
                char next = at + 1 < gathered.size() ? gathered[at + 1] : '\0';
                if (gathered[at] == '\r' && next == '\n') {
                    endLength = 2;
                } else if (gathered[at] == '\n' && next == '\r') {
                    endLength = 2;
                } else {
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
            searched =
                gathered.size() >= terminator.size() ? gathered.size() - terminator.size() + 1 : 0;
        }
        if (MaxLineLength > 0 && gathered.size() > std::size_t(MaxLineLength)) {
            LastError = WSAENOBUFS;
            break;
        }
        if (lineEnd != std::string::npos) break;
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
    LineBuffer = std::move(gathered);
    ExceptCheck();
    return result;
}

std::string TTcpConnection::RecvString(int timeoutMs) {
    std::string line = RecvTerminated(timeoutMs, "\r\n");
    if (LastError != 0) return {};
    return line;
}

}  // namespace lmv::mail
