// Windows: no system converter; the built-in decoders and tables do every conversion.
#include "mail/mime/sysconv.h"

namespace lmv::mail {

std::optional<std::string> SystemConvert(const std::string&, const std::string&, std::string_view,
                                         std::size_t) {
    return std::nullopt;
}

}  // namespace lmv::mail
