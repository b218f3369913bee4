// The system's ANSI code page on Windows: the one GetACP reports, converted by the system.
#include "platform/codepage.h"
#include "platform/winapi.h"

namespace lmv::platform {

unsigned GetACP() {
    return ::GetACP();
}

std::string AnsiToUtf8(std::string_view ansi) {
    if (ansi.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), n);
    return win::Utf8(wide);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    if (utf8.empty()) return {};
    // Through the layer's own UTF-16 conversion, so that each invalid byte becomes one U+FFFD
    // and then one '?', as on Linux.
    const std::u16string units = Utf8ToUtf16(utf8);
    const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
    // No best-fit: a character the code page cannot hold becomes '?', never a look-alike
    // (a look-alike of a quote or a backslash could change what a file name or a command
    // line says).
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(units.size()),
                                      nullptr, 0, "?", nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(units.size()), out.data(), n,
                            "?", nullptr);
    return out;
}

}  // namespace lmv::platform
