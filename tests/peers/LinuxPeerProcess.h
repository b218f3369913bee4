// Windows tests under Wine start the Linux side's Python peers: Wine runs a Linux program
// named by its path, but neither its exit code nor its output reaches the Windows side
// reliably, so the peers report through files, and the paths handed to them are Linux paths.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace lmv::test {

// The Linux path of a Windows path (Wine's own conversion); the path itself, with "/"
// separators, when Wine cannot say.
inline std::string UnixPath(const std::filesystem::path& path) {
    using Convert = char* (*)(const wchar_t*);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const std::wstring full = std::filesystem::absolute(path).wstring();
    if (convert) {
        if (char* unix = convert(full.c_str())) {
            std::string out = unix;
            HeapFree(GetProcessHeap(), 0, unix);
            return out;
        }
    }
    return path.generic_string();
}

// Starts a Linux program (its path first) with these arguments and does not wait for it.
inline void StartLinuxProgram(const std::vector<std::string>& args) {
    std::wstring line;
    for (const auto& a : args) {
        if (!line.empty()) line += L' ';
        std::wstring wide(a.size(), L'\0');
        wide.resize(std::size_t(
            MultiByteToWideChar(CP_UTF8, 0, a.data(), int(a.size()), wide.data(), int(a.size()))));
        line += L'"';
        for (wchar_t c : wide) {
            if (c == L'"') line += L'\\';
            line += c;
        }
        line += L'"';
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + args.at(0));
    if (pi.hThread) CloseHandle(pi.hThread);
    if (pi.hProcess) CloseHandle(pi.hProcess);
}

// Waits up to `ms` for a file to appear.
inline bool WaitForFile(const std::filesystem::path& path, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace lmv::test

#endif
