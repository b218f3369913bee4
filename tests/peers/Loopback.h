// A listening TCP socket on 127.0.0.1 with a port the system chose, for the loopback peers.
#pragma once

#include <stdexcept>

#include "PeerSockets.h"

namespace lmv::test {

// Gives the listening socket and sets `port`; throws when it cannot listen.
inline PeerSocket ListenOnLoopback(int backlog, int& port) {
    const PeerSocket s = PeerOpen(AF_INET);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s == kNoPeer || bind(Native(s), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(Native(s), backlog) != 0 ||
        getsockname(Native(s), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        PeerClose(s);
        throw std::runtime_error("cannot listen on loopback");
    }
    port = ntohs(a.sin_port);
    return s;
}

// Accepts the next connection, with Nagle's delay off so every reply leaves at once; kNoPeer
// on failure.
inline PeerSocket AcceptNoDelay(PeerSocket listening) {
#ifdef _WIN32
    const SOCKET a = accept(Native(listening), nullptr, nullptr);
    if (a == INVALID_SOCKET) return kNoPeer;
    SetHandleInformation(reinterpret_cast<HANDLE>(a), HANDLE_FLAG_INHERIT, 0);
    const PeerSocket s = static_cast<PeerSocket>(a);
#else
    const PeerSocket s = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (s < 0) return kNoPeer;
#endif
    int one = 1;
    setsockopt(Native(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
               sizeof one);
    return s;
}

}  // namespace lmv::test
