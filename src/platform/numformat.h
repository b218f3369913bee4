// Numbers as a Brazilian Windows installation shows them.
#pragma once

#include <cstdint>
#include <string>

namespace lmv::platform {

constexpr char kThousandSeparator = '.';
constexpr char kDateSeparator = '/';

// The "###,##0" pattern: whole number, at least one digit, "." between groups of three.
std::string FormatThousands(std::int64_t value);

// `value` in decimal with leading zeros up to `width` digits ("07", "2026", "045").
std::string ZeroPadded(std::int64_t value, int width);

}  // namespace lmv::platform
