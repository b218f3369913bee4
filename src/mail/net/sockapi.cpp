// The socket layer over POSIX sockets: errno and the resolver's codes mapped onto Winsock
// numbers, sends that never raise SIGPIPE, waits through poll.
#include "mail/net/sockapi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace lmv::mail {

namespace {

// errno → Winsock. Winsock numbers the BSD errors as 10000 + the BSD value; Linux numbers
// most of them differently, so each is listed.
constexpr std::pair<int, int> kErrno[] = {
    {EINTR, 10004},
    {EBADF, 10038},  // a closed or never opened socket: "operation on nonsocket"
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {EPIPE, 10054},  // writing to a connection the peer has closed
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
};

}  // namespace

// Searches kErrno from the top, so the first matching entry wins. An errno missing from the table
// falls through to 10000 + errno, so an errno of 200 becomes 10200, which GetErrorDesc shows as
// "Other Winsock error (10200)".
int WinsockFromErrno(int errnoValue) {
    if (errnoValue == 0) return 0;
    for (const auto& [e, code] : kErrno)
        if (e == errnoValue) return code;
    return 10000 + errnoValue;
}

// A getaddrinfo code of 0 means success and stays 0. Each other code maps onto the nearest Winsock
// resolver or socket number, and any code not listed becomes WSANO_RECOVERY.
int WinsockFromResolver(int eaiCode, int errnoValue) {
    switch (eaiCode) {
        case 0:
            return 0;
        case EAI_NONAME:
            return WSAHOST_NOT_FOUND;
        case EAI_AGAIN:
            return WSATRY_AGAIN;
        case EAI_FAIL:
            return WSANO_RECOVERY;
#ifdef EAI_NODATA
        case EAI_NODATA:
            return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
            return WSANO_DATA;
#endif
        case EAI_FAMILY:
            return WSAEAFNOSUPPORT;
        case EAI_SERVICE:
            return WSATYPE_NOT_FOUND;
        case EAI_SOCKTYPE:
            // The number kErrno gives ESOCKTNOSUPPORT, for which the header declares no constant.
            return 10044;
        case EAI_BADFLAGS:
            return WSAEINVAL;
        case EAI_MEMORY:
            return WSAENOBUFS;
        case EAI_SYSTEM:
            // EAI_SYSTEM puts its cause in errno. When errno is still 0, nothing is left to map,
            // so the failure counts as non-recoverable.
            return errnoValue != 0 ? WinsockFromErrno(errnoValue) : WSANO_RECOVERY;
        default:
            return WSANO_RECOVERY;
    }
}

namespace {

// Views the stored bytes as a sockaddr. The alignas(8) on TVarSin::addr keeps that view properly
// aligned.
const sockaddr* AsSockaddr(const TVarSin& sin) {
    return reinterpret_cast<const sockaddr*>(sin.addr);
}

int Native(TAddrFamily family) {
    switch (family) {
        case TAddrFamily::IP4:
            return AF_INET;
        case TAddrFamily::IP6:
            return AF_INET6;
        default:
            return AF_UNSPEC;
    }
}

// Used for both getsockname and getpeername. On failure `out` is reset to length 0, so its Family
// is Unspec, its IP empty and its Port 0.
bool ReadName(int (*query)(int, sockaddr*, socklen_t*), int s, TVarSin& out) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (query(s, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        out = {};
        return false;
    }
    // The assert ensures any sockaddr_storage fits in `out`, so the min never truncates a reported
    // address.
    static_assert(sizeof storage <= sizeof out.addr);
    std::memcpy(out.addr, &storage, std::min<std::size_t>(length, sizeof out.addr));
    out.length = int(length);
    return true;
}

}  // namespace

namespace sock {

// Reads errno, so it must be called straight after the failing call, before anything else can
// change errno.
int LastError() {
    return WinsockFromErrno(errno);
}

bool IsIP6Literal(const std::string& host) {
    in6_addr a{};
    return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

int Resolve(const char* node, const std::string& port, TAddrFamily family, bool passive,
            TVarSin& out) {
    addrinfo hints{};
    hints.ai_family = Native(family);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (passive) hints.ai_flags |= AI_PASSIVE;
    addrinfo* result = nullptr;
    // Cleared first so that an EAI_SYSTEM result maps the resolver's own errno rather than one
    // left from an earlier call.
    errno = 0;
    const int rc = getaddrinfo(node, port.c_str(), &hints, &result);
    // A zero code that still yields no address list counts as an unknown host.
    if (rc != 0 || result == nullptr) {
        if (result) freeaddrinfo(result);
        return rc != 0 ? WinsockFromResolver(rc, errno) : WSAHOST_NOT_FOUND;
    }
    // Reset before the copy, so the bytes past ai_addrlen are zero. Only the first entry of the
    // resolver's list is kept.
    out = {};
    std::memcpy(out.addr, result->ai_addr,
                std::min<std::size_t>(result->ai_addrlen, sizeof out.addr));
    out.length = int(result->ai_addrlen);
    freeaddrinfo(result);
    return 0;
}

TSocketHandle OpenStream(TAddrFamily family) {
    const int s = socket(Native(family), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) return kNoSocket;
    // Lines and data batches go out as soon as they are written: with Nagle's algorithm the
    // second batch of message data would wait for the server's delayed acknowledgement.
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

void Close(TSocketHandle s) {
    if (s != kNoSocket) close(s);
}

// When the flags cannot be read, the mode is left as it was and no error is reported.
void SetNonBlocking(TSocketHandle s, bool on) {
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return;
    fcntl(s, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

int Bind(TSocketHandle s, const TVarSin& at) {
    return bind(s, AsSockaddr(at), socklen_t(at.length)) == 0 ? 0 : LastError();
}

int StartConnect(TSocketHandle s, const TVarSin& to) {
    if (connect(s, AsSockaddr(to), socklen_t(to.length)) == 0) return 0;
    // A non-blocking connect reports EINPROGRESS. Both spellings become WSAEWOULDBLOCK, the value
    // callers test for.
    if (errno == EINPROGRESS || errno == EWOULDBLOCK) return WSAEWOULDBLOCK;
    return LastError();
}

// Once Wait for writing returns 1, SO_ERROR holds the connect's outcome: 0 means connected. A
// failing getsockopt reports its own error instead.
int PendingError(TSocketHandle s) {
    int soError = 0;
    socklen_t len = sizeof soError;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return LastError();
    return WinsockFromErrno(soError);
}

int ShutdownSend(TSocketHandle s) {
    return shutdown(s, SHUT_WR) == 0 ? 0 : LastError();
}

// MSG_DONTWAIT makes this one call non-blocking whatever the socket's mode, so `nonBlocking` needs
// no restoring here. MSG_NOSIGNAL turns a write to a closed peer into EPIPE, which maps to 10054,
// instead of SIGPIPE.
long SendSome(TSocketHandle s, const char* data, std::size_t length, bool, int& error) {
    const ssize_t n = send(s, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    error = n < 0 ? LastError() : 0;
    return long(n);
}

long RecvSome(TSocketHandle s, char* data, std::size_t length, int& error) {
    ssize_t n;
    // A receive interrupted by a signal is retried, so EINTR never reaches the caller as a
    // failure.
    do n = recv(s, data, length, 0);
    while (n < 0 && errno == EINTR);
    error = n < 0 ? LastError() : 0;
    return long(n);
}

// Recomputes the remaining bound before each poll. With a 5000 ms bound and a signal after 1200
// ms, the next poll waits 3800 ms. Once the bound is spent, the wait is 0, which checks readiness
// once and then reports a time-out.
int Wait(TSocketHandle s, bool forWrite, int timeoutMs, int& error) {
    pollfd p{s, short(forWrite ? POLLOUT : POLLIN), 0};
    const auto start = std::chrono::steady_clock::now();
    error = 0;
    while (true) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            wait = int(std::max<long long>(0, timeoutMs - spent));
        }
        const int rc = poll(&p, 1, wait);
        // poll also counts POLLERR and POLLHUP as ready, which is how a failed connect shows up as
        // writable.
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        if (errno != EINTR) {
            error = LastError();
            return -1;
        }
    }
}

int Available(TSocketHandle s) {
    int count = 0;
    // FIONREAD reports the count already buffered by the system, without reading it.
    return ioctl(s, FIONREAD, &count) == 0 ? count : -1;
}

bool LocalAddress(TSocketHandle s, TVarSin& out) {
    return ReadName(getsockname, s, out);
}

bool PeerAddress(TSocketHandle s, TVarSin& out) {
    return ReadName(getpeername, s, out);
}

std::string HostName() {
    char name[256] = {};
    // The buffer starts zeroed and at most 255 bytes are written, so the last byte stays a
    // terminator even when a long name is cut without one.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace sock

}  // namespace lmv::mail
