// The few socket calls of the loopback test peers, the same on both systems: POSIX sockets on
// Linux, Winsock on Windows (started by the transport's socket layer at its first call).
#pragma once

#include "mail/net/sockapi.h"

#ifdef _WIN32
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <stdexcept>

namespace lmv::test {

using PeerSocket = mail::TSocketHandle;
inline constexpr PeerSocket kNoPeer = mail::kNoSocket;

#ifdef _WIN32
inline SOCKET Native(PeerSocket s) {
    return static_cast<SOCKET>(s);
}
#else
inline int Native(PeerSocket s) {
    return s;
}
#endif

// Waits until the socket is readable (or has news: a peer that closed, a connection to
// accept) within `ms` (-1: no limit).
inline bool PeerReadable(PeerSocket s, int ms) {
#ifdef _WIN32
    WSAPOLLFD p{Native(s), POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms) > 0;
#else
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
#endif
}

// One send that never raises a signal: the count or -1.
inline long PeerSend(PeerSocket s, const void* data, std::size_t length) {
#ifdef _WIN32
    return send(Native(s), static_cast<const char*>(data), int(length), 0);
#else
    return long(send(s, data, length, MSG_NOSIGNAL));
#endif
}

// One receive: the count, 0 when the peer closed, -1 on failure (or nothing there with
// `dontWait`).
inline long PeerRecv(PeerSocket s, void* data, std::size_t length, bool dontWait = false) {
#ifdef _WIN32
    if (dontWait && !PeerReadable(s, 0)) return -1;
    return recv(Native(s), static_cast<char*>(data), int(length), 0);
#else
    return long(recv(s, data, length, dontWait ? MSG_DONTWAIT : 0));
#endif
}

inline void PeerClose(PeerSocket s) {
    if (s == kNoPeer) return;
#ifdef _WIN32
    closesocket(Native(s));
#else
    close(s);
#endif
}

// Ends the connection with a reset instead of an orderly close.
inline void PeerReset(PeerSocket s) {
    linger hard{1, 0};
    setsockopt(Native(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    PeerClose(s);
}

// A socket of the given kind, not inherited by child processes; kNoPeer on failure.
inline PeerSocket PeerOpen(int family = AF_INET) {
#ifdef _WIN32
    mail::sock::HostName();  // starts Winsock
    const SOCKET s = WSASocketW(family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? kNoPeer : static_cast<PeerSocket>(s);
#else
    const int s = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return s < 0 ? kNoPeer : s;
#endif
}

}  // namespace lmv::test
