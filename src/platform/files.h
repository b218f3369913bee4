// Folder search, moves, deletes and folder creation with Windows semantics. Paths may use
// "\" and any letter case; they are resolved with ResolvePath. Results are reported as
// booleans and the callers decide whether to look at them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmv::platform {

struct FoundFile {
    std::string name;       // name only, as it is on disk
    std::int64_t size = 0;  // bytes; 0 for folders
    bool isFolder = false;
};

// Lists the entries of the folder part of `pattern` whose names match its name part
// (wildcards, without case). Folders are included; "." and ".." never are. The order is the
// byte order of the names, so every search of the same folder meets files in the same order.
std::vector<FoundFile> FindFiles(const std::string& pattern);

// True when `path` names an existing file or folder.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// True when `path` names something that is not a folder (a file, as Windows' file checks see it).
bool IsFile(const std::string& path);

// Size in bytes, or -1 when nothing is there.
std::int64_t FileSize(const std::string& path);

// Moves a file; never replaces an existing target.
bool MoveFile(const std::string& from, const std::string& to);

// Moves a file, atomically replacing an existing target.
bool MoveFileReplace(const std::string& from, const std::string& to);

// Deletes a file (never a folder).
bool DeleteFile(const std::string& path);

// Makes one folder level; false when it exists already or cannot be made.
// The new folder is the user's alone (0700).
bool CreateDirectory(const std::string& path);

// Keeps a file that holds a secret readable by its owner alone. Private: it already is (or is
// missing); Tightened: it was open to others and this process, its owner, closed it (0600);
// Exposed: others can read it and this process cannot change that.
enum class Privacy { Private, Tightened, Exposed };
Privacy KeepPrivate(const std::string& path);

}  // namespace lmv::platform
