// The Windows side of Processes.h (included from there). Windows programs are started with
// CreateProcessW and waited for through their handles. Under Wine a Linux program (a shell
// command, a Python peer) can be started by its path, but Wine neither waits for it nor learns
// its exit code: a shell command therefore writes its output and its status into files, which
// are polled with a bound.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/winapi.h"

namespace lmv::test {

struct ProgramResult {
    int exitCode = -1;
    std::string out, err;
};

namespace detail {

inline std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// One argument as the C runtime's command-line parser reads it back.
inline void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (std::size_t k = 0;; ++k) {
        std::size_t backslashes = 0;
        while (k < arg.size() && arg[k] == L'\\') ++k, ++backslashes;
        if (k == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[k] == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += arg[k];
    }
    line += L'"';
}

inline std::wstring CommandLine(const std::vector<std::string>& args) {
    std::wstring line;
    for (const auto& a : args) AppendQuoted(line, Wide(a));
    return line;
}

// The handles of the processes Spawn started, by process id.
inline std::map<pid_t, HANDLE>& Started() {
    static std::map<pid_t, HANDLE> started;
    return started;
}
inline std::mutex& StartedMutex() {
    static std::mutex m;
    return m;
}

inline HANDLE StartedHandle(pid_t pid) {
    std::lock_guard lock(StartedMutex());
    auto it = Started().find(pid);
    return it == Started().end() ? nullptr : it->second;
}

inline void Forget(pid_t pid) {
    std::lock_guard lock(StartedMutex());
    auto it = Started().find(pid);
    if (it == Started().end()) return;
    CloseHandle(it->second);
    Started().erase(it);
}

// A temporary file the child can write through an inherited handle.
inline HANDLE InheritableTempFile() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, folder);
    GetTempFileNameW(folder, L"lmv", 0, name);
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

inline std::string ReadBack(HANDLE h) {
    std::string s;
    if (h == INVALID_HANDLE_VALUE) return s;
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
    return s;
}

inline HANDLE NulDevice(DWORD access) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                       nullptr);
}

// A program of the build is named without ".exe" in the tests, as on Linux.
inline std::string WithExe(const std::string& program) {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(Wide(program)), ec)) return program;
    return program + ".exe";
}

// The environment block with each "NAME=value" of `extra` replacing NAME.
inline std::wstring Environment(const std::vector<std::string>& extra) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.emplace_back(e);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& x : extra) {
        const std::wstring w = Wide(x);
        const std::wstring name = w.substr(0, w.find(L'=') + 1);
        std::erase_if(entries, [&](const std::wstring& e) {
            return e.size() >= name.size() &&
                   CompareStringOrdinal(e.c_str(), int(name.size()), name.c_str(), int(name.size()),
                                        TRUE) == CSTR_EQUAL;
        });
        entries.push_back(w);
    }
    std::wstring out;
    for (const auto& e : entries) out += e + L'\0';
    return out + L'\0';
}

}  // namespace detail

// Runs a program to its end (two minutes at most) and keeps its output and exit code.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingFolder = {}) {
    ProgramResult r;
    std::vector<std::string> all{detail::WithExe(program)};
    all.insert(all.end(), args.begin(), args.end());
    std::wstring line = detail::CommandLine(all);
    HANDLE out = detail::InheritableTempFile(), err = detail::InheritableTempFile();
    HANDLE in = detail::NulDevice(GENERIC_READ);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const std::wstring folder = detail::Wide(workingFolder);
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 1);
        DWORD code = 0;
        if (GetExitCodeProcess(pi.hProcess, &code)) r.exitCode = int(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    r.out = detail::ReadBack(out);
    r.err = detail::ReadBack(err);
    for (HANDLE h : {out, err, in})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return r;
}

// Runs a shell command line (Linux's /bin/sh, started through Wine) and gives its standard
// output; `status`, when given, receives its exit status shifted as a wait status (-1 when
// it gave no status within two minutes).
inline std::string ShellOutput(const std::string& command, int* status = nullptr) {
    static int counter = 0;
    const std::string stem =
        "/tmp/lmv-sh-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    auto windowsPath = [](std::string unix) {
        for (char& c : unix)
            if (c == '/') c = '\\';
        return "Z:" + unix;
    };
    const std::string script = "(" + command + ") > " + stem + ".out 2>/dev/null; echo $? > " +
                               stem + ".part; mv " + stem + ".part " + stem + ".status";
    std::wstring line = detail::CommandLine({"/bin/sh", "-c", script});
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    int rc = -1;
    std::string s;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        const auto statusFile = detail::Wide(windowsPath(stem + ".status"));
        for (auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
             std::chrono::steady_clock::now() < end;) {
            std::ifstream in{std::filesystem::path(statusFile)};
            int code = -1;
            if (in >> code) {
                rc = code << 8;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream out(std::filesystem::path(detail::Wide(windowsPath(stem + ".out"))),
                          std::ios::binary);
        s.assign(std::istreambuf_iterator<char>(out), {});
    }
    std::error_code ec;
    for (const char* ext : {".out", ".part", ".status"})
        std::filesystem::remove(std::filesystem::path(detail::Wide(windowsPath(stem + ext))), ec);
    if (status) *status = rc;
    return s;
}

// Starts `args` in the background with standard output on NUL. Each "NAME=value" of `extraEnv`
// replaces NAME in the inherited environment; `folder`, when given, is the working folder.
// Passing a descriptor (`passFd`) has no Windows counterpart and fails. Gives the process id,
// or -1.
inline pid_t Spawn(const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}, const std::string& folder = {},
                   int passFd = -1) {
    if (args.empty() || passFd >= 0) return -1;
    std::vector<std::string> all = args;
    all[0] = detail::WithExe(all[0]);
    std::wstring line = detail::CommandLine(all);
    std::wstring env = detail::Environment(extraEnv);
    const std::wstring wideFolder = detail::Wide(folder);
    HANDLE nul = detail::NulDevice(GENERIC_WRITE);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = nul;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       env.data(), wideFolder.empty() ? nullptr : wideFolder.c_str(), &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) return -1;
    CloseHandle(pi.hThread);
    std::lock_guard lock(detail::StartedMutex());
    detail::Started()[pid_t(pi.dwProcessId)] = pi.hProcess;
    return pid_t(pi.dwProcessId);
}

// The exit status when the process ends within the time, else -1.
inline int WaitExit(pid_t pid, std::chrono::milliseconds within) {
    const HANDLE h = detail::StartedHandle(pid);
    if (!h || WaitForSingleObject(h, DWORD(within.count())) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    detail::Forget(pid);
    return int(code);
}

// True while a process started here runs.
inline bool Running(pid_t pid) {
    const HANDLE h = detail::StartedHandle(pid);
    return h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
}

// Ends a process started here: its windows are asked to close first, then it is ended for sure.
inline void Stop(pid_t pid) {
    const HANDLE h = detail::StartedHandle(pid);
    if (!h) return;
    struct Target {
        DWORD pid;
    } target{DWORD(pid)};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == reinterpret_cast<Target*>(p)->pid) PostMessageW(w, WM_CLOSE, 0, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&target));
    if (WaitForSingleObject(h, 3000) != WAIT_OBJECT_0) {
        TerminateProcess(h, 1);
        WaitForSingleObject(h, 5000);
    }
    detail::Forget(pid);
}

}  // namespace lmv::test
