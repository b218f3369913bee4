// Folder search and file moves with Windows semantics on POSIX.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/folderindex.h"
#include "platform/paths.h"

namespace lmv::platform {
namespace {

// Follows symbolic links, so a link reports what it leads to; a dangling link counts as absent.
bool StatPath(const std::string& path, struct stat& st) {
    return stat(ResolvePath(path).c_str(), &st) == 0;
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::string& pattern) {
    std::string folder = ExtractFilePath(pattern);
    std::string mask = ExtractFileName(pattern);
    std::string resolved = folder.empty() ? std::string(".") : ResolvePath(folder);
    std::vector<FoundFile> found;
    DIR* dir = opendir(resolved.c_str());
    if (!dir) return found;
    // The trailing slash lets entry names be appended directly.
    if (resolved.back() != '/') resolved += '/';
    while (dirent* e = readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == ".." || !WildcardMatch(mask, name)) continue;
        FoundFile f;
        f.name = name;
        struct stat st;
        // If stat fails (a dangling link, an entry removed meanwhile), the entry is still listed,
        // with the fields left as FoundFile initializes them.
        if (stat((resolved + f.name).c_str(), &st) == 0) {
            f.isFolder = S_ISDIR(st.st_mode);
            f.size = f.isFolder ? 0 : std::int64_t(st.st_size);
        }
        found.push_back(std::move(f));
    }
    closedir(dir);
    // readdir order is unspecified; sorting by bytes makes it stable, with upper case before lower
    // ("B" before "a").
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
    return found;
}

// True for folders as well as files.
bool FileExists(const std::string& path) {
    struct stat st;
    return StatPath(path, st);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
    struct stat st;
    return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

// -1 for a missing entry or a folder.
std::int64_t FileSize(const std::string& path) {
    struct stat st;
    if (!StatPath(path, st) || S_ISDIR(st.st_mode)) return -1;
    return std::int64_t(st.st_size);
}

bool MoveFile(const std::string& from, const std::string& to) {
    std::string src = ResolvePath(from), dst = ResolvePath(to);
    // RENAME_NOREPLACE makes the move fail when the destination exists instead of overwriting it.
    bool moved = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without RENAME_NOREPLACE: link + unlink never replaces either.
        if (link(src.c_str(), dst.c_str()) != 0) return false;
        folderindex::NoteAdded(dst);
        moved = unlink(src.c_str()) == 0;
        if (!moved) return false;
    }
    if (!moved) return false;
    folderindex::NoteRemoved(src);
    folderindex::NoteAdded(dst);
    return true;
}

bool MoveFileReplace(const std::string& from, const std::string& to) {
    std::string src = ResolvePath(from), dst = ResolvePath(to);
    struct stat st;
    // Folders at the destination are refused, even where rename could replace an empty one.
    if (stat(dst.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
    if (rename(src.c_str(), dst.c_str()) != 0) return false;
    folderindex::NoteRemoved(src);
    folderindex::NoteAdded(dst);
    return true;
}

bool DeleteFile(const std::string& path) {
    std::string p = ResolvePath(path);
    struct stat st;
    // lstat, so a symbolic link is removed itself rather than its target; folders are refused.
    if (lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    if (unlink(p.c_str()) != 0) return false;
    folderindex::NoteRemoved(p);
    return true;
}

bool CreateDirectory(const std::string& path) {
    // Not recursive: the parent must exist, and an existing folder makes this fail. The process
    // umask can narrow 0700 further.
    std::string p = ResolvePath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Job folders hold option files with passwords: the user's alone.
    if (mkdir(p.c_str(), 0700) != 0) return false;
    folderindex::NoteAdded(p);
    return true;
}

// Already private when no group or other bits are set, as is a path that cannot be stat'ed.
// Otherwise only the owner's chmod is tried, keeping owner bits: 0644 becomes 0600 (Tightened);
// anything else is Exposed.
Privacy KeepPrivate(const std::string& path) {
    const std::string p = ResolvePath(path);
    struct stat st;
    if (stat(p.c_str(), &st) != 0 || (st.st_mode & 077) == 0) return Privacy::Private;
    if (st.st_uid == getuid() && chmod(p.c_str(), st.st_mode & 0700) == 0)
        return Privacy::Tightened;
    return Privacy::Exposed;
}

}  // namespace lmv::platform
