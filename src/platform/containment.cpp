// Containment of job-file paths in the application folder: the path is walked one component
// at a time from the folder's real path, so that no step ("..", a link) is ever taken outside.
#include "platform/containment.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <vector>

#include "platform/folderindex.h"
#include "platform/paths.h"

namespace lmv::platform {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
    // Avoids a doubled slash when the folder is the file system root.
    return folder == "/" ? folder + name : folder + "/" + name;
}

// A prefix counts only if it ends at a separator, so "/app/x" lies inside "/app" but "/apps" does
// not; the root "/" holds everything.
bool Inside(const std::string& path, const std::string& root) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

std::optional<std::string> RealPath(const std::string& path) {
    // With a null buffer realpath allocates the result, which is freed here after copying.
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string out = real;
    free(real);
    return out;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Empty segments are dropped, so "/a//b/" gives a and b.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) out.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return out;
}

bool IsDriveForm(const std::string& p) {
    const unsigned char c = p.empty() ? 0 : static_cast<unsigned char>(p[0]);
    // An ASCII letter then a colon; OR with 0x20 folds upper case, so "C:x" and "c:" both match.
    return p.size() >= 2 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && p[1] == ':';
}

}  // namespace

std::optional<std::string> ResolveInside(std::string_view appFolder, std::string_view path,
                                         PathUse use) {
    // A NUL would cut the C strings passed to the system calls short.
    if (path.find('\0') != std::string_view::npos || appFolder.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string given = WithoutTrailingSlashes(ToSlashes(appFolder));
    const std::optional<std::string> root = RealPath(given);
    if (!root) return std::nullopt;

    const std::string p = ToSlashes(path);
    if (IsDriveForm(p)) return std::nullopt;
    std::string rest = p;
    if (!p.empty() && p[0] == '/') {
        // An absolute path keeps only what follows the folder prefix: with the folder "/srv/app",
        // "/srv/app/jobs/a" leaves "/jobs/a", which is then walked from the real root.
        if (Inside(p, given))
            rest = p.substr(given == "/" ? 0 : given.size());
        else if (Inside(p, *root))
            rest = p.substr(*root == "/" ? 0 : root->size());
        else
            return std::nullopt;
    }

    std::string current = *root;
    bool missing = false;  // a component exists in no case: the rest is kept as written
    for (const std::string& comp : Components(rest)) {
        if (comp == ".") continue;
        if (comp == "..") {
            // Leaving the folder is refused even when a later step would come back in; after a
            // missing component ".." could only be resolved on paper.
            if (missing || current == *root) return std::nullopt;
            const std::size_t slash = current.find_last_of('/');
            // Drop the last component; "/a" becomes "/" rather than the empty string.
            current.resize(slash == 0 ? 1 : slash);
            continue;
        }
        if (missing) {
            current = Join(current, comp);
            continue;
        }
        std::string candidate = Join(current, comp);
        struct stat st;
        // lstat sees a link itself, not its target. When the exact name is absent, a name
        // differing only in case is looked up; if none exists, this component and all after it are
        // kept as written.
        if (lstat(candidate.c_str(), &st) != 0) {
            const std::string found = folderindex::FindNoCase(Join(current, ""), comp);
            if (found.empty() || lstat(Join(current, found).c_str(), &st) != 0) {
                missing = true;
                current = candidate;
                continue;
            }
            candidate = Join(current, found);
        }
        if (S_ISLNK(st.st_mode)) {
            // realpath follows the whole chain; a dangling or looping link fails here, and a
            // target outside the root is refused. Later ".." steps then climb from the target's
            // real location.
            const std::optional<std::string> target = RealPath(candidate);
            if (!target || !Inside(*target, *root)) return std::nullopt;
            candidate = *target;
        }
        current = candidate;
    }

    struct stat st;
    // stat follows links here, though links on the way are already replaced by real paths; a
    // missing entry passes NewFile and Folder but not File.
    const bool exists = stat(current.c_str(), &st) == 0;
    switch (use) {
        case PathUse::Anything:
            break;
        case PathUse::File:
            if (!exists || !S_ISREG(st.st_mode)) return std::nullopt;
            break;
        case PathUse::NewFile:
            if (exists && !S_ISREG(st.st_mode)) return std::nullopt;
            break;
        case PathUse::Folder:
            if (exists && !S_ISDIR(st.st_mode)) return std::nullopt;
            break;
    }
    return current;
}

}  // namespace lmv::platform
