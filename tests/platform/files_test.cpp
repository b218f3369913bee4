/*
 * Tests for the file layer, each on its own temporary folder. Paths are passed with other letter
 * cases and backslash separators than the entries on disk, and the expectations show that the
 * layer still finds the entries. Results are plain values: found entries, true or false, or a size
 * of -1.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace lmv::platform {
namespace {

TEST(Files, SearchMatchesWithoutCaseIncludesFoldersAndNeverDots) {
    test::TempFolder tmp;
    tmp.Write("EDI/b.SMT", "12345");
    tmp.Write("EDI/a.smt", "");
    tmp.Write("EDI/c.txt", "");
    tmp.Write("EDI/dir.smt/inner", "");
    // Long names match by themselves only, never by a short 8.3 form ("RELATO~1.SMT").
    tmp.Write("EDI/relatorio.smtp", "");
    // The pattern uses lowercase "edi" and a backslash for the folder "EDI/". Only a.smt, b.SMT
    // and the folder dir.smt match. The assertions below expect them in name order.
    auto found = FindFiles(tmp.Folder() + "edi\\*.smt");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, "a.smt");
    EXPECT_EQ(found[1].name, "b.SMT");
    // 5 is the byte count of "12345".
    EXPECT_EQ(found[1].size, 5);
    EXPECT_TRUE(found[2].isFolder);
    // A listing of everything must not report "." or "..", nor any other name that starts with a
    // dot.
    for (const auto& f : FindFiles(tmp.Folder() + "EDI/*")) EXPECT_NE(f.name[0], '.');
    EXPECT_TRUE(FindFiles(tmp.Folder() + "missing\\*.smt").empty());
}

TEST(Files, MoveNeverReplacesButMoveReplaceDoes) {
    test::TempFolder tmp;
    tmp.Write("a", "new");
    tmp.Write("b", "old");
    // The target exists, so the move fails and leaves both files as they were.
    EXPECT_FALSE(MoveFile(tmp.Folder() + "a", tmp.Folder() + "b"));
    EXPECT_EQ(tmp.Read("b"), "old");
    EXPECT_TRUE(tmp.Exists("a"));
    // The uppercase "A" and "B" reach the lowercase files. Replacing overwrites b with "new" and
    // removes a.
    EXPECT_TRUE(MoveFileReplace(tmp.Folder() + "A", tmp.Folder() + "B"));
    EXPECT_EQ(tmp.Read("b"), "new");
    EXPECT_FALSE(tmp.Exists("a"));
    EXPECT_TRUE(MoveFile(tmp.Folder() + "b", tmp.Folder() + "c"));
    EXPECT_FALSE(MoveFile(tmp.Folder() + "gone", tmp.Folder() + "d"));
}

TEST(Files, DeleteRemovesFilesNeverFolders) {
    test::TempFolder tmp;
    tmp.Write("d/x.TMP", "");
    // "d" is a folder, so the delete is refused.
    EXPECT_FALSE(DeleteFile(tmp.Folder() + "d"));
    EXPECT_TRUE(DeleteFile(tmp.Folder() + "D\\x.tmp"));
    // The file is already gone, so a second delete reports failure.
    EXPECT_FALSE(DeleteFile(tmp.Folder() + "d\\x.tmp"));
}

TEST(Files, CreateDirectoryMakesOneLevelAndRespectsExistingCase) {
    test::TempFolder tmp;
    EXPECT_TRUE(CreateDirectory(tmp.Folder() + "EDI"));
    EXPECT_FALSE(CreateDirectory(tmp.Folder() + "edi"));   // exists in another case
    // The missing parent "a" is not created along the way.
    EXPECT_FALSE(CreateDirectory(tmp.Folder() + "a\\b"));  // two levels
    // The existing parent is found in another case, and a trailing separator is accepted.
    EXPECT_TRUE(CreateDirectory(tmp.Folder() + "edi\\LOG\\"));
    EXPECT_TRUE(DirectoryExists(tmp.Folder() + "EDI/LOG"));
}

TEST(Files, SizeIsMinusOneWhenMissing) {
    test::TempFolder tmp;
    tmp.Write("empty", "");
    // An existing empty file gives 0, so it differs from the -1 of a missing file.
    EXPECT_EQ(FileSize(tmp.Folder() + "empty"), 0);
    EXPECT_EQ(FileSize(tmp.Folder() + "none"), -1);
}

}  // namespace
}  // namespace lmv::platform
