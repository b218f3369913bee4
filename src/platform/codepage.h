// The system's ANSI code page (Windows-1252 on a Brazilian installation) and conversions
// between it, UTF-8 and UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace lmv::platform {

// The code page a Brazilian Windows installation reports.
constexpr unsigned kAnsiCodePage = 1252;

// The system's ANSI code page: the one Windows reports (GetACP), kAnsiCodePage elsewhere.
unsigned GetACP();

// ANSI bytes to UTF-8, in the system's ANSI code page.
std::string AnsiToUtf8(std::string_view ansi);

// UTF-8 to ANSI bytes, in the system's ANSI code page. Characters the code page cannot hold
// become '?' (no best-fit substitutes); invalid UTF-8 bytes become '?' too.
std::string Utf8ToAnsi(std::string_view utf8);

// The built-in Windows-1252 table, the same in every build. The five bytes that Windows-1252
// leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same number,
// as Windows does.
std::string Cp1252ToUtf8(std::string_view cp1252);
// Characters Windows-1252 cannot hold, and invalid UTF-8 bytes, become '?'.
std::string Utf8ToCp1252(std::string_view utf8);

// UTF-16 code units (host order) to UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// UTF-8 to UTF-16 code units (host order), characters beyond the basic plane as surrogate
// pairs; each invalid byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Appends the UTF-8 form of one code point (four bytes at most: bits above 21 are dropped).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace lmv::platform
