// Symbolic links and named pipes for fixtures. On Linux they are made directly. A Windows
// program under Wine cannot make them itself, but Wine shows a link of the Linux file system
// as a reparse point and follows it as Windows follows a symbolic link: the fixture makes
// them with the Linux tools, through Wine's own path translation.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Processes.h"
#include "TempFolder.h"

#ifdef _WIN32
#include "LinuxPeerProcess.h"
#include "platform/winapi.h"
#else
#include <sys/stat.h>
#endif

namespace lmv::test {

// What MakeLink and MakeFifo made, so that RemoveLinksMade can take it away again.
inline std::vector<std::filesystem::path>& LinksMade() {
    static std::vector<std::filesystem::path> made;
    return made;
}

#ifdef _WIN32
inline std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
#endif

// A symbolic link at `link` to `target` (absolute, or relative to the link's folder, as
// written). True when it was made.
inline bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifdef _WIN32
    const std::string unixLink = UnixPath(link);
    const std::string unixTarget = target.is_absolute() ? UnixPath(target) : Utf8Path(target);
    if (unixLink.empty() || unixTarget.empty()) return false;
    int status = -1;
    ShellOutput("ln -s " + ShellQuoted(unixTarget) + " " + ShellQuoted(unixLink), &status);
    if (status == 0) LinksMade().push_back(link);
    return status == 0;
#else
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    if (!ec) LinksMade().push_back(link);
    return !ec;
#endif
}

// A named pipe (a file system entry that is no regular file).
inline bool MakeFifo(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::string unixPath = UnixPath(path);
    if (unixPath.empty()) return false;
    int status = -1;
    ShellOutput("mkfifo -m 600 " + ShellQuoted(unixPath), &status);
    if (status == 0) LinksMade().push_back(path);
    return status == 0;
#else
    if (mkfifo(path.c_str(), 0600) != 0) return false;
    LinksMade().push_back(path);
    return true;
#endif
}

// Removes every link and pipe made so far (before the folder holding them is removed: under
// Wine a Windows program cannot remove a link that leads nowhere).
inline void RemoveLinksMade() {
    for (const auto& p : LinksMade()) {
#ifdef _WIN32
        if (const std::string unixPath = UnixPath(p); !unixPath.empty())
            ShellOutput("rm -f " + ShellQuoted(unixPath));
#else
        std::error_code ec;
        std::filesystem::remove(p, ec);
#endif
    }
    LinksMade().clear();
}

}  // namespace lmv::test
