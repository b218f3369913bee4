// One monitor per application folder on Windows: the folder's lock file held open without
// sharing, and a named mutex keyed by the folder's full path. The system closes both when the
// process ends, however it ends.
#include <cstdio>

#include "platform/instancelock.h"
#include "platform/paths.h"
#include "platform/winapi.h"

namespace lmv::platform {
namespace {

constexpr const wchar_t* kLockName = L".lumetraMonitorVelos.lock";

HANDLE AsHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

std::intptr_t FromHandle(HANDLE h) {
    return reinterpret_cast<std::intptr_t>(h);
}

void Release(std::intptr_t& h) {
    if (h != -1) CloseHandle(AsHandle(h));
    h = -1;
}

// The folder's full path as the system has it (links followed, the real letter case), upper
// case: every name of the folder gives the same key.
std::wstring FolderKey(const std::wstring& folder) {
    std::wstring key = folder;
    const HANDLE h =
        CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        std::wstring real(MAX_PATH, L'\0');
        DWORD n = GetFinalPathNameByHandleW(h, real.data(), DWORD(real.size()), 0);
        if (n >= real.size()) {
            real.resize(n + 1);
            n = GetFinalPathNameByHandleW(h, real.data(), DWORD(real.size()), 0);
        }
        if (n > 0 && n < real.size()) key.assign(real.data(), n);
        CloseHandle(h);
    } else {
        std::wstring full(MAX_PATH, L'\0');
        const DWORD n = GetFullPathNameW(folder.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n > 0 && n < full.size()) key.assign(full.data(), n);
    }
    while (key.size() > 1 && (key.back() == L'\\' || key.back() == L'/')) key.pop_back();
    CharUpperBuffW(key.data(), DWORD(key.size()));
    return key;
}

// FNV-1a of the key's UTF-16 units: mutex names take no "\", and a hash keeps them short.
std::wstring MutexName(const std::wstring& key) {
    std::uint64_t h = 1469598103934665603ull;
    for (wchar_t c : key) {
        h ^= std::uint64_t(c);
        h *= 1099511628211ull;
    }
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llx", static_cast<unsigned long long>(h));
    return std::wstring(L"Local\\lumetraMonitorVelos-") + text;
}

}  // namespace

InstanceLock::~InstanceLock() {
    Release(fd_);
    Release(runtimeFd_);
}

InstanceLock::Outcome InstanceLock::Lock(const std::string& path, Handle& fd) {
    // No sharing at all: a second monitor cannot open the file while this one holds it.
    const HANDLE h = CreateFileW(win::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        fd = FromHandle(h);
        return Outcome::Held;
    }
    fd = -1;
    const DWORD err = GetLastError();
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION ? Outcome::Busy
                                                                         : Outcome::Unavailable;
}

bool InstanceLock::Acquire(const std::string& folder) {
    if (fd_ != -1 || runtimeFd_ != -1) return true;
    error_.clear();
    std::string path = ResolvePath(folder);
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const std::wstring key = FolderKey(win::Wide(path));

    // In the folder itself: seen by every user's monitor that works it.
    const Outcome inFolder = Lock(path + "\\" + win::Utf8(kLockName), fd_);
    if (inFolder == Outcome::Busy) return false;
    // A mutex named after the folder's full path: holds even where the folder cannot take a
    // lock file (read-only), and for every name of the folder.
    Outcome named = Outcome::Unavailable;
    if (const HANDLE m = CreateMutexW(nullptr, FALSE, MutexName(key).c_str())) {
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(m);
            named = Outcome::Busy;
        } else {
            runtimeFd_ = FromHandle(m);
            named = Outcome::Held;
        }
    } else if (GetLastError() == ERROR_ACCESS_DENIED) {
        named = Outcome::Busy;  // made by another user's monitor in this session
    }
    if (named == Outcome::Busy) {
        Release(fd_);
        return false;
    }
    if (inFolder == Outcome::Unavailable && named == Outcome::Unavailable) {
        error_ = "Não foi possível garantir uma única instância para a pasta " + win::Utf8(key);
        return false;
    }
    return true;
}

}  // namespace lmv::platform
