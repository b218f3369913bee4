// Folder search and file moves on Windows: FindFirstFileW/FindNextFileW, MoveFileW (never
// replaces), MoveFileExW (replaces), DeleteFileW, CreateDirectoryW. The system matches names
// without regard to case and takes "\" and "/" alike.
#include <algorithm>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/winapi.h"

namespace lmv::platform {
namespace {

std::wstring Wide(const std::string& path) {
    return win::Wide(ResolvePath(path));
}

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    return GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool IsFolder(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring WithoutTrailingSeparators(std::wstring path) {
    while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') &&
           path[path.size() - 2] != L':')
        path.pop_back();
    return path;
}

}  // namespace

// The folder is listed whole and the names matched here: the system's own wildcards would
// also match the short 8.3 names ("*.smt" would find "report.smtp" by its "REPORT~1.SMT").
std::vector<FoundFile> FindFiles(const std::string& pattern) {
    const std::string folder = ExtractFilePath(pattern);
    const std::string mask = ExtractFileName(pattern);
    std::vector<FoundFile> found;
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileExW(Wide(folder + "*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        const std::string name = win::Utf8(data.cFileName);
        if (name == "." || name == ".." || !WildcardMatch(mask, name)) continue;
        FoundFile f;
        f.name = name;
        f.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        f.size = f.isFolder
                     ? 0
                     : std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        found.push_back(std::move(f));
    } while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}

bool FileExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return Attributes(path, data);
}

bool DirectoryExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return Attributes(path, data) && IsFolder(data);
}

bool IsFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return Attributes(path, data) && !IsFolder(data);
}

std::int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Attributes(path, data) || IsFolder(data)) return -1;
    return std::int64_t((std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool MoveFile(const std::string& from, const std::string& to) {
    return MoveFileW(Wide(from).c_str(), Wide(to).c_str()) != 0;
}

bool MoveFileReplace(const std::string& from, const std::string& to) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (Attributes(to, data) && IsFolder(data)) return false;
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool DeleteFile(const std::string& path) {
    return DeleteFileW(Wide(path).c_str()) != 0;
}

// The new folder inherits the access rights of the folder it is made in, as every folder a
// Windows program makes does.
bool CreateDirectory(const std::string& path) {
    return CreateDirectoryW(WithoutTrailingSeparators(Wide(path)).c_str(), nullptr) != 0;
}

// Windows files carry the access list they inherit from their folder; the monitor leaves it
// as it is (the application folder lies in the user's own profile or in a folder the
// administrator has set up).
Privacy KeepPrivate(const std::string&) {
    return Privacy::Private;
}

}  // namespace lmv::platform
