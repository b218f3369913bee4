// One monitor per application folder. flock() locks are dropped by the kernel when the
// process ends, however it ends.
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"

namespace lmv::platform {

namespace {

constexpr const char* kLockName = ".lumetraMonitorVelos.lock";

// FNV-1a: a stable name for a folder's real path, the same in every build.
std::string PathKey(const std::string& path) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : path) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// The user's runtime folder: XDG_RUNTIME_DIR, else a folder of our own in /tmp that must be
// ours and closed to others (a folder someone else made there could be a trap).
std::string RuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return xdg;
    const std::string dir = "/tmp/lumetraMonitorVelos-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return dir;
}

}  // namespace

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(int(fd_));
    if (runtimeFd_ >= 0) close(int(runtimeFd_));
}

InstanceLock::Outcome InstanceLock::Lock(const std::string& path, Handle& fd) {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Outcome::Unavailable;
    if (flock(int(fd), LOCK_EX | LOCK_NB) != 0) {
        close(int(fd));
        fd = -1;
        return Outcome::Busy;
    }
    return Outcome::Held;
}

bool InstanceLock::Acquire(const std::string& folder) {
    if (fd_ >= 0 || runtimeFd_ >= 0) return true;
    error_.clear();
    std::string path = ResolvePath(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    char real[PATH_MAX];
    const std::string key = realpath(path.c_str(), real) ? real : path;

    // In the folder itself: seen by every user's monitor that works it.
    const Outcome inFolder = Lock(path + "/" + kLockName, fd_);
    if (inFolder == Outcome::Busy) return false;
    // Beside it, under the user's runtime folder, keyed by the folder's real path: holds even
    // where the folder cannot take a lock file (read-only), and for every name of the folder.
    Outcome beside = Outcome::Unavailable;
    if (const std::string runtime = RuntimeFolder(); !runtime.empty())
        beside = Lock(runtime + "/lumetraMonitorVelos-" + PathKey(key) + ".lock", runtimeFd_);
    if (beside == Outcome::Busy) {
        if (fd_ >= 0) close(int(fd_));
        fd_ = -1;
        return false;
    }
    if (inFolder == Outcome::Unavailable && beside == Outcome::Unavailable) {
        error_ = "Não foi possível garantir uma única instância para a pasta " + key;
        return false;
    }
    return true;
}

}  // namespace lmv::platform
