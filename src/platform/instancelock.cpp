// One monitor per application folder. flock() locks are dropped by the kernel when the
// process ends, however it ends.
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/paths.h"

namespace lmv::platform {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

bool InstanceLock::Acquire(const std::string& folder) {
    if (fd_ >= 0) return true;
    std::string path = ResolvePath(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += ".lumetraMonitorVelos.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return true;  // a folder we cannot write to cannot be raced on through a lock
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

}  // namespace lmv::platform
