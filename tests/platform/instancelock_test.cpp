#include "platform/instancelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

namespace lmv::platform {
namespace {

// flock() locks belong to open files, so a second holder is tried from a child process.
bool AcquireInChild(const std::string& folder) {
    pid_t pid = fork();
    if (pid == 0) {
        InstanceLock lock;
        _exit(lock.Acquire(folder) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, OneHolderPerFolderAndReleasedWithItsHolder) {
    test::TempFolder tmp;
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.Acquire(tmp.Folder()));
        EXPECT_FALSE(AcquireInChild(tmp.Folder()));
    }
    EXPECT_TRUE(AcquireInChild(tmp.Folder()));
}

}  // namespace
}  // namespace lmv::platform
