// Paths on Windows: the system matches names without regard to case and takes "\" and "/"
// alike, so a path is used as written; the application folder is the executable's folder
// (GetModuleFileNameW), ending with "\".
#include <mutex>

#include "platform/paths.h"
#include "platform/winapi.h"

namespace lmv::platform {
namespace {

std::mutex appFolderMutex;
std::string appFolderOverride;

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && !EndsWithSeparator(folder)) folder += '\\';
    return folder;
}

DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(win::Wide(path).c_str());
}

bool IsRegularFile(const std::string& path) {
    const DWORD a = Attributes(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether this process can create files in the folder: a scratch file that the system
// removes again when it is closed.
bool Writable(const std::string& folder) {
    const std::wstring probe = win::Wide(WithSeparator(folder)) + L".lumetraMonitorVelos-" +
                               std::to_wstring(GetCurrentProcessId()) + L".probe";
    const HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

}  // namespace

std::string ResolvePath(std::string_view path) {
    return std::string(path);
}

std::string ExpandFileName(std::string_view path) {
    const std::wstring wide = win::Wide(path);
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n == 0) return std::string(path);
        if (n < full.size()) {
            full.resize(n);
            return win::Utf8(full);
        }
        full.resize(n);
    }
}

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return win::Utf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// On Windows the application folder is always the executable's folder: the program is copied
// into a folder of its own, as the people who run it are used to.
std::string DefaultApplicationFolder(const std::string& executablePath, const std::string&,
                                     const std::string&) {
    return ExtractFilePath(executablePath);
}

std::string ApplicationFolder() {
    {
        std::lock_guard lock(appFolderMutex);
        if (!appFolderOverride.empty()) return appFolderOverride;
    }
    static const std::string folder = DefaultApplicationFolder(ExecutablePath(), {}, {});
    return folder;
}

void SetApplicationFolder(std::string folder) {
    if (!folder.empty() && !EndsWithSeparator(folder)) folder += '/';
    std::lock_guard lock(appFolderMutex);
    appFolderOverride = std::move(folder);
}

std::string SelectApplicationFolder(const std::string& given) {
    std::string path = given.empty() ? ApplicationFolder() : ExpandFileName(given);
    const std::string folder = WithSeparator(path);
    while (path.size() > 3 && EndsWithSeparator(path)) path.pop_back();
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return "the folder " + folder + " does not exist";
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return path + " is not a folder";
    if (!Writable(folder)) return "the folder " + folder + " is not writable";
    if (!given.empty()) SetApplicationFolder(folder);
    return {};
}

// The outside programs lie beside the executable, else in the application folder; the path
// is returned even when the program is in neither, so that a warning can name it.
std::string OutsideProgramPath(std::string_view name) {
    const std::string beside = ExtractFilePath(ExecutablePath()) + std::string(name);
    if (IsRegularFile(beside)) return beside;
    return ApplicationFolder() + std::string(name);
}

}  // namespace lmv::platform
