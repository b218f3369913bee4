// Keeps two monitors off the same application folder: locks released by the system when the
// process ends, so a crash leaves no stale lock. One lock file lies in the folder (seen by
// every user's monitor); a second lock is keyed by the folder's real path, so a folder that
// cannot hold a lock file (read-only) is still guarded: a lock file in the user's runtime
// folder on Linux, a named mutex on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace lmv::platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the folder. False when another process does, or when
    // no lock could be taken at all; then Error() says so (empty when another holds it).
    bool Acquire(const std::string& folder);
    const std::string& Error() const { return error_; }

private:
    enum class Outcome { Held, Busy, Unavailable };
    // A file descriptor on Linux, a handle on Windows; -1 when none is held.
    using Handle = std::intptr_t;
    static Outcome Lock(const std::string& path, Handle& fd);

    Handle fd_ = -1;
    Handle runtimeFd_ = -1;
    std::string error_;
};

}  // namespace lmv::platform
