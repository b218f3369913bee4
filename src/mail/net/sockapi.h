// The socket layer under the transport: Winsock error numbers and their texts, and the few
// socket calls the transport makes, behind one interface. On Windows the calls are Winsock's
// and the numbers the system's own; the POSIX side maps errno and the resolver's codes onto
// the same numbers, so texts and callers agree on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lmv::mail {

// The codes the transport sets itself or that callers compare with. Where the system's headers
// came first they are its macros, of the same values.
#ifndef WSAEINTR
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
#endif

// The text of a socket error code: empty for 0, the table text for a listed code, otherwise
// "Other Winsock error (<code>)". Never fails.
std::string GetErrorDesc(int errorCode);

#ifndef _WIN32
// The Winsock number for an errno value (0 stays 0). errno values without a Winsock
// counterpart become 10000 + errno, which callers see as "Other Winsock error".
int WinsockFromErrno(int errnoValue);

// The Winsock number for a getaddrinfo result (0 stays 0). EAI_SYSTEM takes `errnoValue`.
int WinsockFromResolver(int eaiCode, int errnoValue);
#endif

// A socket handle: a file descriptor on POSIX, a SOCKET (pointer-sized) on Windows.
#ifdef _WIN32
using TSocketHandle = std::uintptr_t;
inline constexpr TSocketHandle kNoSocket = ~TSocketHandle{0};
#else
using TSocketHandle = int;
inline constexpr TSocketHandle kNoSocket = -1;
#endif

enum class TAddrFamily { Unspec, IP4, IP6 };

// A socket address with room for IPv6, kept as the system's bytes.
struct TVarSin {
    alignas(8) unsigned char addr[128]{};
    int length = 0;
    TAddrFamily Family() const;
    std::string IP() const;  // empty when unset
    int Port() const;        // 0 when unset
};

namespace sock {

// The Winsock number of the calling thread's last failed socket call.
int LastError();

// True for an IPv4 / IPv6 address literal.
bool IsIP6Literal(const std::string& host);

// Resolves `node` (nullptr: the loopback address, or the any-address with `passive`) and
// `port` for a TCP stream of `family`; the first address goes to `out`. Returns 0 or the
// Winsock number of the failure.
int Resolve(const char* node, const std::string& port, TAddrFamily family, bool passive,
            TVarSin& out);

// A new TCP stream socket (not inherited by child processes, Nagle's delay off); kNoSocket
// on failure (LastError() says why).
TSocketHandle OpenStream(TAddrFamily family);
void Close(TSocketHandle s);
void SetNonBlocking(TSocketHandle s, bool on);

// Each returns 0 or the Winsock number of its failure.
int Bind(TSocketHandle s, const TVarSin& at);
// Starts a connect on a non-blocking socket: 0 when connected at once, WSAEWOULDBLOCK while
// it is under way (finish with Wait for writing, then PendingError), else the failure.
int StartConnect(TSocketHandle s, const TVarSin& to);
// The outcome of a connect that was under way.
int PendingError(TSocketHandle s);
int ShutdownSend(TSocketHandle s);

// Sends without blocking and without a signal: the count taken, or -1 with `error` set
// (WSAEWOULDBLOCK when the socket takes nothing now). `nonBlocking` is the socket's own mode,
// restored afterwards where the system has no per-call flag.
long SendSome(TSocketHandle s, const char* data, std::size_t length, bool nonBlocking, int& error);
// One receive: the count (0 when the peer closed), or -1 with `error` set.
long RecvSome(TSocketHandle s, char* data, std::size_t length, int& error);

// Waits until the socket is readable (writable; a failed connect counts as ready) within
// `timeoutMs` (-1: no limit): 1 ready, 0 time-out, -1 failure with `error` set. Interrupted
// waits continue with what is left of the bound.
int Wait(TSocketHandle s, bool forWrite, int timeoutMs, int& error);

// Bytes the socket holds for reading; -1 when the query fails.
int Available(TSocketHandle s);

bool LocalAddress(TSocketHandle s, TVarSin& out);
bool PeerAddress(TSocketHandle s, TVarSin& out);

// The computer's host name; empty when the system reports none.
std::string HostName();

}  // namespace sock

}  // namespace lmv::mail
