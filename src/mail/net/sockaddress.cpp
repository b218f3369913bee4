// The socket address held by TVarSin, read the same way on both systems: only the headers
// that declare the address structures differ.
#include "mail/net/sockapi.h"
// clang-format off
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif
// clang-format on

namespace lmv::mail {

TAddrFamily TVarSin::Family() const {
    if (length == 0) return TAddrFamily::Unspec;
    const auto family = reinterpret_cast<const sockaddr*>(addr)->sa_family;
    if (family == AF_INET) return TAddrFamily::IP4;
    if (family == AF_INET6) return TAddrFamily::IP6;
    return TAddrFamily::Unspec;
}

std::string TVarSin::IP() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (Family() == TAddrFamily::IP4) {
        in_addr a = reinterpret_cast<const sockaddr_in*>(addr)->sin_addr;
        inet_ntop(AF_INET, &a, text, sizeof text);
    } else if (Family() == TAddrFamily::IP6) {
        in6_addr a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
        inet_ntop(AF_INET6, &a, text, sizeof text);
    }
    return text;
}

int TVarSin::Port() const {
    if (Family() == TAddrFamily::IP4)
        return ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
    if (Family() == TAddrFamily::IP6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port);
    return 0;
}

}  // namespace lmv::mail
