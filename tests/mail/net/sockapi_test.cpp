// Winsock numbers and texts, and the errno and resolver mapping onto them.
#include "mail/net/sockapi.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <netdb.h>
#endif

#include <cerrno>

namespace lmv::mail {
namespace {

// Each row pairs a Winsock number with the text GetErrorDesc must give. Zero gives an empty text.
// A number without its own text, 12345 here, gives "Other Winsock error (N)" with the number
// written in. So does 10109, even though WinsockFromResolver produces it.
TEST(SockApi, ErrorTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, ""},
        {10038, "Socket operation on nonsocket"},
        {10054, "Connection reset by peer"},
        {10055, "No Buffer space available"},
        {10060, "Connection timed out"},
        {10061, "Connection refused"},
        {10091, "Network subsystem is unusable"},
        {11001, "Host not found"},
        {11004, "Valid name, no data record of requested type"},
        {12345, "Other Winsock error (12345)"},
        {10109, "Other Winsock error (10109)"},
    };
    // The streamed code names the failing row, since every case reports from this same line.
    for (const auto& c : cases) EXPECT_EQ(GetErrorDesc(c.code), c.text) << c.code;
}

// The POSIX side maps errno and the resolver onto the numbers Winsock gives on Windows.
#ifndef _WIN32
TEST(SockApi, ErrnoMapsOntoWinsockNumbers) {
    // Each row pairs an errno value with the number WinsockFromErrno must return. EPIPE and
    // ECONNRESET both give 10054, and EBADF and ENOTSOCK both give 10038. An errno without its own
    // entry, shown by ENOSPC, becomes 10000 plus the errno.
    const struct {
        int errnoValue, code;
    } cases[] = {
        {0, 0},
        {ECONNREFUSED, 10061},
        {ETIMEDOUT, 10060},
        {ECONNRESET, 10054},
        {EPIPE, 10054},
        {EBADF, 10038},
        {ENOTSOCK, 10038},
        {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},
        {EADDRINUSE, 10048},
        {EINPROGRESS, 10036},
        {EWOULDBLOCK, 10035},
        {EINTR, 10004},
        {ENOSPC, 10000 + ENOSPC},
    };
    for (const auto& c : cases) EXPECT_EQ(WinsockFromErrno(c.errnoValue), c.code) << c.errnoValue;
}

// The second argument carries the system error for EAI_SYSTEM. That case follows the errno
// mapping, so ECONNREFUSED gives 10061 as in the errno table. The other resolver codes are passed
// with 0 and map to fixed numbers.
TEST(SockApi, ResolverCodesMapOntoWinsockNumbers) {
    EXPECT_EQ(WinsockFromResolver(0, 0), 0);
    EXPECT_EQ(WinsockFromResolver(EAI_NONAME, 0), 11001);
    EXPECT_EQ(WinsockFromResolver(EAI_AGAIN, 0), 11002);
    EXPECT_EQ(WinsockFromResolver(EAI_FAIL, 0), 11003);
    EXPECT_EQ(WinsockFromResolver(EAI_NODATA, 0), 11004);
    EXPECT_EQ(WinsockFromResolver(EAI_SERVICE, 0), 10109);
    EXPECT_EQ(WinsockFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
}
#endif

}  // namespace
}  // namespace lmv::mail
