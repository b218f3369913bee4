// The desktop's whole-number conversion, for the settings file and the e-mail option files.
#include <cstdint>
#include <string>

#include "monitor/Settings.h"

namespace lmv {

std::int32_t StrToInt(const std::string& text) {
    // Decimal with an optional sign and leading blanks, nothing after the digits; "$" or
    // "0x" introduce hexadecimal, as the desktop's conversion accepts.
    std::size_t k = 0;
    while (k < text.size() && text[k] == ' ') ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '-' || text[k] == '+')) negative = text[k++] == '-';
    int base = 10;
    if (k < text.size() && text[k] == '$') {
        base = 16, ++k;
    } else if (k + 1 < text.size() && text[k] == '0' &&
               (text[k + 1] == 'x' || text[k + 1] == 'X')) {
        base = 16, k += 2;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; k < text.size(); ++k, ++digits) {
        char c = text[k];
        int d = c >= '0' && c <= '9'                 ? c - '0'
                : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
        if (d < 0) break;
        value = value * base + d;
        if (value > std::int64_t(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (digits == 0 || k != text.size() || value > INT32_MAX || value < INT32_MIN)
        throw ConvertError("'" + text + "' is not a valid integer value");
    return std::int32_t(value);
}

}  // namespace lmv
