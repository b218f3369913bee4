// Socket error numbers of the transport: the Winsock numbering that callers compare against,
// their texts, and the mapping from the platform's errno and resolver codes onto them.
#pragma once

#include <string>

namespace lmv::mail {

// The codes the transport sets itself or that callers compare with.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The text of a socket error code: empty for 0, the table text for a listed code, otherwise
// "Other Winsock error (<code>)". Never fails.
std::string GetErrorDesc(int errorCode);

// The Winsock number for an errno value (0 stays 0). errno values without a Winsock
// counterpart become 10000 + errno, which callers see as "Other Winsock error".
int WinsockFromErrno(int errnoValue);

// The Winsock number for a getaddrinfo result (0 stays 0). EAI_SYSTEM takes `errnoValue`.
int WinsockFromResolver(int eaiCode, int errnoValue);

}  // namespace lmv::mail
