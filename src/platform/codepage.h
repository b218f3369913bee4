// The system's ANSI code page (Windows-1252) and conversions between it and UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace lmv::platform {

// The code page a Brazilian Windows installation reports.
constexpr unsigned kAnsiCodePage = 1252;
inline unsigned GetACP() {
    return kAnsiCodePage;
}

// Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number, as Windows does.
std::string AnsiToUtf8(std::string_view ansi);

// UTF-8 to Windows-1252. Characters the code page cannot hold become '?', as Windows'
// best-fit-less conversion does; invalid UTF-8 bytes become '?' too.
std::string Utf8ToAnsi(std::string_view utf8);

// UTF-16 code units (host order) to UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-8 to UTF-16 code units (host order), characters beyond the basic plane as surrogate
// pairs; each invalid byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Appends the UTF-8 form of one code point (four bytes at most: bits above 21 are dropped).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace lmv::platform
