// The job trace on standard error.
#include "platform/tracelog.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/clock.h"

namespace lmv::platform {

void TraceJob(std::string_view job, std::string_view outcome) {
    const DateTime t = Now();
    // 32 bytes hold the 20-character stamp with room to spare.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    std::string line = stamp;
    line.append(job).append(": ");
    for (std::size_t k = 0; k < outcome.size(); ++k) {
        const char c = outcome[k];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, so "a\r\nb" becomes "a | b" and not "a |  | b".
            if (c == '\r' && k + 1 < outcome.size() && outcome[k + 1] == '\n') ++k;
            line += " | ";
        } else {
            line += c;
        }
    }
    line += '\n';
    std::size_t done = 0;
    // A short write continues from where it stopped; a failed or zero-length write drops the rest
    // of the line.
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;
        done += std::size_t(n);
    }
}

}  // namespace lmv::platform
