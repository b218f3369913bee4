// The system's character converter, where there is one: glibc's iconv on Linux. Windows has
// none that knows every name of the list; there the built-in decoders and tables convert.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lmv::mail {

// Converts `input` from the character set named `from` to the one named `to` (iconv's names
// and suffixes); nullopt when the system has no such converter. Input the converter cannot
// read is skipped `skipUnit` bytes at a time.
std::optional<std::string> SystemConvert(const std::string& from, const std::string& to,
                                         std::string_view input, std::size_t skipUnit);

}  // namespace lmv::mail
