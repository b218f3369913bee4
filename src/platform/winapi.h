// The Windows API for the layer's Windows sides: <windows.h> without the macros that would
// rename the layer's own functions (MoveFile, DeleteFile, CreateDirectory and the profile
// functions are macros there), and the UTF-8 <-> UTF-16 conversions every call needs: text
// stays UTF-8 in std::string at the layer's headers and becomes UTF-16 at the Windows call.
#pragma once

#include <windows.h>
// clang-format off: the shell's header needs <windows.h> before it.
#include <shellapi.h>
// clang-format on

#undef MoveFile
#undef DeleteFile
#undef CreateDirectory
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <string>
#include <string_view>

namespace lmv::platform::win {

// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
inline std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
inline std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

// The system's text for an error number (GetLastError), without the trailing line break.
inline std::string ErrorMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n && text ? Utf8(std::wstring_view(text, n)) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    if (out.empty()) out = "Windows error " + std::to_string(code);
    return out;
}

}  // namespace lmv::platform::win
