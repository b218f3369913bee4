// Thousands grouping as the Brazilian Windows locale writes it.
#include "platform/numformat.h"

namespace lmv::platform {

std::string FormatThousands(std::int64_t value) {
    bool negative = value < 0;
    // Work on the unsigned magnitude so that the most negative value needs no special case.
    std::uint64_t magnitude = negative ? ~std::uint64_t(value) + 1 : std::uint64_t(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k && (digits.size() - k) % 3 == 0) out += kThousandSeparator;
        out += digits[k];
    }
    return negative ? "-" + out : out;
}

std::string ZeroPadded(std::int64_t value, int width) {
    std::string s = std::to_string(value);
    return std::string(s.size() < std::size_t(width) ? width - s.size() : 0, '0') + s;
}

}  // namespace lmv::platform
