#include "platform/instancelock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Processes.h"
#include "TempFolder.h"
#include "platform/asciitext.h"

namespace lmv::platform {
namespace {

// The locks belong to the process (an open file, a mutex): a second holder is tried from a
// second program.
bool AcquireElsewhere(const std::string& folder) {
    return test::RunProgram(LMV_PLATFORM_PROBE, {"lock", folder}).exitCode == 0;
}

TEST(InstanceLock, OneHolderPerFolderAndReleasedWithItsHolder) {
    test::TempFolder tmp;
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.Acquire(tmp.Folder()));
        EXPECT_FALSE(AcquireElsewhere(tmp.Folder()));
        EXPECT_TRUE(lock.Acquire(tmp.Folder())) << "the holder asking again keeps it";
    }
    EXPECT_TRUE(AcquireElsewhere(tmp.Folder()));
}

// A folder that cannot take a lock file of its own (read-only; here the lock's name is taken
// by a folder) is still held by one monitor only, through the lock keyed by its real path,
// whatever name the second monitor reaches it by: a symbolic link on Linux, another spelling
// on Windows (letter case, separators).
TEST(InstanceLock, FolderWithoutRoomForALockFileIsStillHeldOnce) {
    test::TempFolder tmp;
    std::filesystem::create_directory(tmp.Path() / ".lumetraMonitorVelos.lock");
#ifdef _WIN32
    std::string alias = AsciiUpper(tmp.Folder());
    for (char& c : alias)
        if (c == '/') c = '\\';
#else
    const std::string alias = tmp.Path().string() + "-alias/";
    std::filesystem::create_directory_symlink(tmp.Path(), tmp.Path().string() + "-alias");
#endif
    {
        InstanceLock lock;
        ASSERT_TRUE(lock.Acquire(tmp.Folder())) << lock.Error();
        EXPECT_FALSE(AcquireElsewhere(tmp.Folder()));
        EXPECT_FALSE(AcquireElsewhere(alias));
    }
    EXPECT_TRUE(AcquireElsewhere(tmp.Folder()));
#ifndef _WIN32
    std::filesystem::remove(tmp.Path().string() + "-alias");
#endif
}

}  // namespace
}  // namespace lmv::platform
