// The system converter on Linux: glibc's iconv.
#include "mail/mime/sysconv.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace lmv::mail {

// One iconv conversion over the whole input.
std::optional<std::string> SystemConvert(const std::string& from, const std::string& to,
                                         std::string_view input, std::size_t skipUnit) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(input.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    auto run = [&](char** src, std::size_t* srcLeft) {
        for (;;) {
            char* dst = out.data() + used;
            std::size_t dstLeft = out.size() - used;
            char* const before = src ? *src : nullptr;
            const std::size_t r = iconv(cd, src, srcLeft, &dst, &dstLeft);
            used = static_cast<std::size_t>(dst - out.data());
            if (r != static_cast<std::size_t>(-1)) return;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else if (errno == EILSEQ && src && *srcLeft > 0) {
                if (*src == before) {
                    const std::size_t skip = std::min(skipUnit, *srcLeft);
                    *src += skip;
                    *srcLeft -= skip;
                }
                if (*srcLeft == 0) return;
            } else {
                return;  // an incomplete sequence at the end, or nothing more to do
            }
        }
    };
    run(&in, &inLeft);
    run(nullptr, nullptr);  // return a stateful encoding to its initial state
    iconv_close(cd);
    out.resize(used);
    return out;
}

}  // namespace lmv::mail
