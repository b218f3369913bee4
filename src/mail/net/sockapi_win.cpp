// The socket layer over Winsock 2: started once per process, errors are the system's own
// Winsock numbers, waits go through select (which also reports a failed connect, in its
// exception set), sends never block past the caller's bound.
// This system's names of the Winsock numbers come first: the system headers then define the
// same names as macros of the same values.
#include "mail/net/sockapi.h"
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>

namespace lmv::mail {

namespace {

// Winsock is started at the first socket call and stays up until the process ends.
bool Started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET Native(TSocketHandle s) {
    return static_cast<SOCKET>(s);
}

const sockaddr* AsSockaddr(const TVarSin& sin) {
    return reinterpret_cast<const sockaddr*>(sin.addr);
}

int NativeFamily(TAddrFamily family) {
    switch (family) {
        case TAddrFamily::IP4:
            return AF_INET;
        case TAddrFamily::IP6:
            return AF_INET6;
        default:
            return AF_UNSPEC;
    }
}

int Fail() {
    const int e = WSAGetLastError();
    return e != 0 ? e : WSASYSNOTREADY;
}

bool ReadName(int(WSAAPI* query)(SOCKET, sockaddr*, int*), TSocketHandle s, TVarSin& out) {
    sockaddr_storage storage{};
    int length = sizeof storage;
    if (query(Native(s), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        out = {};
        return false;
    }
    static_assert(sizeof storage <= sizeof out.addr);
    std::memcpy(out.addr, &storage, std::min<std::size_t>(std::size_t(length), sizeof out.addr));
    out.length = length;
    return true;
}

void SetMode(SOCKET s, bool nonBlocking) {
    u_long on = nonBlocking ? 1 : 0;
    ioctlsocket(s, FIONBIO, &on);
}

}  // namespace

namespace sock {

int LastError() {
    return Fail();
}

bool IsIP6Literal(const std::string& host) {
    if (!Started()) return false;
    in6_addr a{};
    return inet_pton(AF_INET6, host.c_str(), &a) == 1;
}

int Resolve(const char* node, const std::string& port, TAddrFamily family, bool passive,
            TVarSin& out) {
    if (!Started()) return WSASYSNOTREADY;
    addrinfo hints{};
    hints.ai_family = NativeFamily(family);
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (passive) hints.ai_flags |= AI_PASSIVE;
    addrinfo* result = nullptr;
    const int rc = getaddrinfo(node, port.c_str(), &hints, &result);
    if (rc != 0 || result == nullptr) {
        if (result) freeaddrinfo(result);
        // getaddrinfo answers with Winsock numbers itself.
        return rc != 0 ? rc : WSAHOST_NOT_FOUND;
    }
    out = {};
    std::memcpy(out.addr, result->ai_addr,
                std::min<std::size_t>(result->ai_addrlen, sizeof out.addr));
    out.length = int(result->ai_addrlen);
    freeaddrinfo(result);
    return 0;
}

TSocketHandle OpenStream(TAddrFamily family) {
    if (!Started()) {
        WSASetLastError(WSASYSNOTREADY);
        return kNoSocket;
    }
    // Not inherited: a program the monitor starts must not hold the connection open.
    const SOCKET s = WSASocketW(NativeFamily(family), SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return kNoSocket;
    // Lines and data batches go out as soon as they are written: with Nagle's algorithm the
    // second batch of message data would wait for the server's delayed acknowledgement.
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<TSocketHandle>(s);
}

void Close(TSocketHandle s) {
    if (s != kNoSocket) closesocket(Native(s));
}

void SetNonBlocking(TSocketHandle s, bool on) {
    SetMode(Native(s), on);
}

int Bind(TSocketHandle s, const TVarSin& at) {
    return bind(Native(s), AsSockaddr(at), at.length) == 0 ? 0 : Fail();
}

int StartConnect(TSocketHandle s, const TVarSin& to) {
    if (connect(Native(s), AsSockaddr(to), to.length) == 0) return 0;
    const int e = Fail();
    return e == WSAEINPROGRESS ? WSAEWOULDBLOCK : e;
}

int PendingError(TSocketHandle s) {
    int soError = 0;
    int len = sizeof soError;
    if (getsockopt(Native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0)
        return Fail();
    return soError;
}

int ShutdownSend(TSocketHandle s) {
    return shutdown(Native(s), SD_SEND) == 0 ? 0 : Fail();
}

long SendSome(TSocketHandle s, const char* data, std::size_t length, bool nonBlocking, int& error) {
    // Winsock has no per-call "don't wait": the socket is non-blocking for this one send.
    if (!nonBlocking) SetMode(Native(s), true);
    const int n = send(Native(s), data, int(std::min<std::size_t>(length, 1 << 30)), 0);
    error = n == SOCKET_ERROR ? Fail() : 0;
    if (!nonBlocking) SetMode(Native(s), false);
    return n == SOCKET_ERROR ? -1 : long(n);
}

long RecvSome(TSocketHandle s, char* data, std::size_t length, int& error) {
    int n;
    do {
        n = recv(Native(s), data, int(std::min<std::size_t>(length, 1 << 30)), 0);
        error = n == SOCKET_ERROR ? Fail() : 0;
    } while (n == SOCKET_ERROR && error == WSAEINTR);
    // A connection the peer closed without a clean end counts as closed for a reader.
    return n == SOCKET_ERROR ? -1 : long(n);
}

int Wait(TSocketHandle s, bool forWrite, int timeoutMs, int& error) {
    const auto start = std::chrono::steady_clock::now();
    error = 0;
    while (true) {
        fd_set ready;
        fd_set failed;
        FD_ZERO(&ready);
        FD_ZERO(&failed);
        FD_SET(Native(s), &ready);
        FD_SET(Native(s), &failed);
        timeval tv{};
        timeval* bound = nullptr;
        if (timeoutMs >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            const long long left = std::max<long long>(0, timeoutMs - spent);
            tv.tv_sec = long(left / 1000);
            tv.tv_usec = long((left % 1000) * 1000);
            bound = &tv;
        }
        const int rc =
            select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, bound);
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        error = Fail();
        if (error != WSAEINTR) return -1;
    }
}

int Available(TSocketHandle s) {
    u_long count = 0;
    if (ioctlsocket(Native(s), FIONREAD, &count) != 0) return -1;
    return int(std::min<u_long>(count, 0x7fffffff));
}

bool LocalAddress(TSocketHandle s, TVarSin& out) {
    return ReadName(getsockname, s, out);
}

bool PeerAddress(TSocketHandle s, TVarSin& out) {
    return ReadName(getpeername, s, out);
}

std::string HostName() {
    if (!Started()) return {};
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace sock

}  // namespace lmv::mail
