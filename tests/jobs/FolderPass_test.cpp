// The walk over a folder's job files: new arrivals are met in the same call, nothing twice.
#include "jobs/FolderPass.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace lmv::jobs {
namespace {

TEST(FolderPassTest, MeetsArrivalsButNoNameTwice) {
    test::TempFolder dir;
    dir.Write("b.7za", "x");
    dir.Write("A.7ZA", "x");
    dir.Write("c.txt", "x");
    FolderPass pass(dir.Folder() + "*.7za");

    std::vector<std::string> met;
    while (auto f = pass.Next()) {
        met.push_back(f->name);
        if (f->name == "A.7ZA") dir.Write("z.7za", "new");  // arrives during the call
        // Every file stays where it is, as one that cannot be deleted would.
    }
    EXPECT_EQ(met, (std::vector<std::string>{"A.7ZA", "b.7za", "z.7za"}));
}

TEST(FolderPassTest, PassesOverFilesGoneSinceTheSearch) {
    test::TempFolder dir;
    dir.Write("a.zip", "x");
    dir.Write("b.zip", "x");
    FolderPass pass(dir.Folder() + "*.zip");
    auto first = pass.Next();
    ASSERT_TRUE(first);
    std::filesystem::remove(dir.Path() / "b.zip");
    EXPECT_FALSE(pass.Next());
}

TEST(FolderPassTest, MissingFolderEndsAtOnce) {
    FolderPass pass("/nonexistent-folder-lmv/*.T2P");
    EXPECT_FALSE(pass.Next());
}

}  // namespace
}  // namespace lmv::jobs
