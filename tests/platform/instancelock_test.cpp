#include "platform/instancelock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

// A folder that cannot take a lock file of its own (read-only; here the lock's name is taken
// by a folder) is still held by one monitor only, through the user's runtime folder, whatever
// name the second monitor reaches it by.
TEST(InstanceLock, FolderWithoutRoomForALockFileIsStillHeldOnce) {
    test::TempFolder tmp;
    std::filesystem::create_directory(tmp.Path() / ".lumetraMonitorVelos.lock");
    std::filesystem::create_directory_symlink(tmp.Path(), tmp.Path().string() + "-alias");
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.Acquire(tmp.Folder())) << lock.Error();
        EXPECT_FALSE(AcquireInChild(tmp.Folder()));
        EXPECT_FALSE(AcquireInChild(tmp.Path().string() + "-alias/"));
    }
    EXPECT_TRUE(AcquireInChild(tmp.Folder()));
    std::filesystem::remove(tmp.Path().string() + "-alias");
}

}  // namespace
}  // namespace lmv::platform
