// UTF-8 (the core's text) to UTF-16 (the window system's) and back.
#pragma once

#include <string>
#include <string_view>

namespace lmv::win32 {

// Invalid UTF-8 becomes U+FFFD; nothing is dropped silently.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace lmv::win32
