// Keeps two monitors off the same application folder: an advisory lock on a file in the
// folder, released by the system when the process ends, so a crash leaves no stale lock.
#pragma once

#include <string>

namespace lmv::platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the folder; false when another process does.
    bool Acquire(const std::string& folder);

private:
    int fd_ = -1;
};

}  // namespace lmv::platform
