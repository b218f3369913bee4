// Containment of job-file paths on Windows. The path is walked one component at a time from
// the folder's real path (GetFinalPathNameByHandleW), so that no step ("..", a symbolic link,
// a junction) is ever taken outside. Besides what the Linux side refuses, Windows adds its own
// ways out: network paths, other drives, device names (a file named "NUL" or "COM1.txt" is a
// device in every folder), alternate data streams ("name:stream") and names the system would
// quietly change.
#include <vector>

#include "platform/asciitext.h"
#include "platform/containment.h"
#include "platform/winapi.h"

namespace lmv::platform {
namespace {

std::string Backslashed(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.ends_with('\\') ? folder + name : folder + "\\" + name;
}

std::string WithoutTrailingSeparators(std::string path) {
    // "C:\" keeps its separator: without it, it would name the drive's current folder.
    while (path.size() > 1 && path.back() == '\\' && !(path.size() == 3 && path[1] == ':'))
        path.pop_back();
    return path;
}

// The system's real path of an existing entry, links and junctions followed, without the
// "\\?\" prefix; nothing when it cannot be opened (missing, a dangling link, a loop).
std::optional<std::string> FinalPath(const std::string& path) {
    const HANDLE h = CreateFileW(win::Wide(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring real(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, real.data(), DWORD(real.size()), VOLUME_NAME_DOS);
    if (n >= real.size()) {
        real.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, real.data(), DWORD(real.size()), VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (n == 0 || n >= real.size()) return std::nullopt;
    real.resize(n);
    if (real.starts_with(L"\\\\?\\UNC\\"))
        real = L"\\\\" + real.substr(8);
    else if (real.starts_with(L"\\\\?\\"))
        real = real.substr(4);
    return WithoutTrailingSeparators(win::Utf8(real));
}

std::optional<std::string> FullPath(const std::string& path) {
    const std::wstring wide = win::Wide(path);
    std::wstring full(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.resize(n + 1);
        n = GetFullPathNameW(wide.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) return std::nullopt;
    full.resize(n);
    return WithoutTrailingSeparators(win::Utf8(full));
}

// A file on a disk, not a pipe or a device that only looks like a file.
bool IsDiskFile(const std::string& path) {
    const HANDLE h = CreateFileW(win::Wide(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return disk;
}

// Windows compares names without regard to case.
bool Inside(const std::string& path, const std::string& root) {
    if (path.size() < root.size() || !EqualsNoCase(path.substr(0, root.size()), root)) return false;
    return path.size() == root.size() || root.ends_with('\\') || path[root.size()] == '\\';
}

std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('\\', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) out.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return out;
}

// CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9: devices in every folder, with any extension and
// with blanks or dots after the name.
bool IsDeviceName(const std::string& component) {
    std::string base = component.substr(0, component.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
    base = AsciiUpper(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

// A component the walk cannot take as it is: a device, a stream (":"), characters no Windows
// name may hold (the system would read "*" and "?" as wildcards), or a name of dots and blanks
// only, which the system shortens to another name.
bool Refused(const std::string& component) {
    if (component == "." || component == "..") return false;
    if (component.find_first_of(":*?\"<>|") != std::string::npos) return true;
    for (unsigned char c : component)
        if (c < 32) return true;
    if (component.find_first_not_of(". ") == std::string::npos) return true;
    return IsDeviceName(component);
}

bool IsDriveForm(const std::string& p) {
    const unsigned char c = p.empty() ? 0 : static_cast<unsigned char>(p[0]);
    return p.size() >= 2 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && p[1] == ':';
}

}  // namespace

std::optional<std::string> ResolveInside(std::string_view appFolder, std::string_view path,
                                         PathUse use) {
    if (path.find('\0') != std::string_view::npos || appFolder.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> given = FullPath(Backslashed(appFolder));
    if (!given) return std::nullopt;
    const std::optional<std::string> root = FinalPath(*given);
    if (!root) return std::nullopt;
    {
        const DWORD a = GetFileAttributesW(win::Wide(*root).c_str());
        if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    }

    const std::string p = Backslashed(path);
    std::string rest = p;
    if (p.starts_with("\\\\")) return std::nullopt;  // network, device and "\\?\" paths
    if (IsDriveForm(p) || p.starts_with("\\")) {
        // "C:x" is relative to a drive's current folder: never a path inside the folder.
        if (IsDriveForm(p) && (p.size() == 2 || p[2] != '\\')) return std::nullopt;
        // "\x" lies on the drive of the current folder.
        const std::optional<std::string> here = FullPath(".");
        const std::string absolute =
            IsDriveForm(p) ? p : (here && IsDriveForm(*here) ? here->substr(0, 2) : "") + p;
        // Only below the folder, as given or as its real path; the rest is walked as written.
        if (Inside(absolute, *given))
            rest = absolute.substr(given->size());
        else if (Inside(absolute, *root))
            rest = absolute.substr(root->size());
        else
            return std::nullopt;
    }

    std::string current = *root;
    bool missing = false;  // a component exists in no form: the rest is kept as written
    for (const std::string& comp : Components(rest)) {
        if (Refused(comp)) return std::nullopt;
        if (comp == ".") continue;
        if (comp == "..") {
            // Leaving the folder is refused even when a later step would come back in; after a
            // missing component ".." could only be resolved on paper.
            if (missing || EqualsNoCase(current, *root)) return std::nullopt;
            const std::size_t slash = current.find_last_of('\\');
            current.resize(slash);
            if (current.size() == 2 && current[1] == ':') current += '\\';
            continue;
        }
        const std::string candidate = Join(current, comp);
        if (missing) {
            current = candidate;
            continue;
        }
        // The entry itself, not what a link leads to: a dangling link is an entry too.
        WIN32_FIND_DATAW entry;
        const HANDLE found = FindFirstFileExW(win::Wide(candidate).c_str(), FindExInfoBasic, &entry,
                                              FindExSearchNameMatch, nullptr, 0);
        if (found == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return std::nullopt;
            missing = true;
            current = candidate;
            continue;
        }
        FindClose(found);
        // Where the entry really is: its name as it is on disk (the system finds it in any
        // case and by its short name), and for a symbolic link or a junction the place it
        // leads to, which must exist and lie inside.
        const std::optional<std::string> real = FinalPath(candidate);
        if (!real || !Inside(*real, *root)) return std::nullopt;
        current = *real;
    }

    const DWORD a = GetFileAttributesW(win::Wide(current).c_str());
    const bool exists = a != INVALID_FILE_ATTRIBUTES;
    const bool folder = exists && (a & FILE_ATTRIBUTE_DIRECTORY);
    const bool file = exists && !folder && !(a & FILE_ATTRIBUTE_DEVICE) && IsDiskFile(current);
    switch (use) {
        case PathUse::Anything:
            break;
        case PathUse::File:
            if (!file) return std::nullopt;
            break;
        case PathUse::NewFile:
            if (exists && !file) return std::nullopt;
            break;
        case PathUse::Folder:
            if (exists && !folder) return std::nullopt;
            break;
    }
    return current;
}

}  // namespace lmv::platform
