// The archiver program as the monitor starts it: its command line, ZIP archives that unzip
// accepts, extraction that never leaves the target folder, and failures that leave good
// archives and files alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "ArchiverCommand.h"
#include "Processes.h"
#include "TempFolder.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;
const std::string kArchiver = LMV_BIN_DIR "/WinRAR.exe";
const std::string kData = LMV_TEST_DATA_DIR "/jobs/";

TEST(ArchiverCommandTest, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool ep, yes;
        const char* archive;
        std::vector<std::string> operands;
    } cases[] = {
        {{"a", "-ibck", "-afzip", "-ep", "F\\n.ZIP", "/x/n.XML"},
         true,
         true,
         false,
         "F\\n.ZIP",
         {"/x/n.XML"}},
        {{"e", "-y", "/r/a.zip", "/r/RETORNO\""}, true, false, true, "/r/a.zip", {"/r/RETORNO"}},
        {{"E", "-Y", "a.zip"}, true, false, true, "a.zip", {}},
        {{"a", "--", "-odd.zip", "f"}, true, false, false, "-odd.zip", {"f"}},
        {{}, false},
        {{"x", "a.zip"}, false},
        {{"a", "-ep", "a.zip"}, false},       // nothing to add
        {{"a", "-df", "a.zip", "f"}, false},  // unknown switches are refused
        {{"e", "-y"}, false},                 // no archive
        {{"e", "a.zip", "d1", "d2"}, false},  // two folders
    };
    for (const auto& c : cases) {
        std::string error;
        auto cmd = archiver::ParseArchiverCommand(c.args, error);
        ASSERT_EQ(cmd.has_value(), c.ok) << testing::PrintToString(c.args) << error;
        if (!cmd) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(cmd->excludePaths, c.ep);
        EXPECT_EQ(cmd->assumeYes, c.yes);
        EXPECT_EQ(cmd->archive, c.archive);
        EXPECT_EQ(cmd->operands, c.operands);
    }
}

class ArchiverTest : public testing::Test {
protected:
    test::ProgramResult Archiver(const std::vector<std::string>& args) {
        return test::RunProgram(kArchiver, args, dir.Path().string());
    }
    std::string Entries(const std::string& archive) {
        return test::ShellOutput("unzip -Z1 '" + (dir.Path() / archive).string() + "' | sort");
    }
    bool ZipTestsClean(const std::string& archive) {
        return system(("unzip -tqq '" + (dir.Path() / archive).string() + "'").c_str()) == 0;
    }
    test::TempFolder dir;
};

TEST_F(ArchiverTest, AddsTheFileWithoutItsPathToANewArchive) {
    dir.Write("XML/Nota.XML", "<nota/>");
    // Backslashes and letter case as a job file writes them; the archive's folder is made.
    auto r = Archiver({"a", "-ibck", "-afzip", "-ep", dir.Folder() + "OUT\\sub\\nota.ZIP",
                       dir.Folder() + "xml\\NOTA.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ZipTestsClean("OUT/sub/nota.ZIP"));
    EXPECT_EQ(Entries("OUT/sub/nota.ZIP"), "Nota.XML\n");
    EXPECT_EQ(test::ShellOutput("unzip -p '" + dir.Folder() + "OUT/sub/nota.ZIP'"), "<nota/>");
}

TEST_F(ArchiverTest, AddingToAnArchiveReplacesTheEntryOfTheSameName) {
    dir.Write("a.txt", "one");
    dir.Write("b.txt", "b");
    ASSERT_EQ(Archiver({"a", "-ep", "z.zip", "a.txt", "b.txt"}).exitCode, 0);
    dir.Write("a.txt", "two");
    ASSERT_EQ(Archiver({"a", "-ep", "z.zip", "a.txt"}).exitCode, 0);
    EXPECT_EQ(Entries("z.zip"), "a.txt\nb.txt\n");
    EXPECT_EQ(test::ShellOutput("unzip -p '" + dir.Folder() + "z.zip' a.txt"), "two");
}

TEST_F(ArchiverTest, WithoutEpTheRelativePathIsStoredWithoutParentSteps) {
    dir.Write("d/e/f.txt", "f");
    ASSERT_EQ(Archiver({"a", "z.zip", "d\\e\\f.txt"}).exitCode, 0);
    EXPECT_EQ(Entries("z.zip"), "d/e/f.txt\n");
}

TEST_F(ArchiverTest, FailuresLeaveTheArchiveAsItWas) {
    dir.Write("a.txt", "a");
    ASSERT_EQ(Archiver({"a", "-ep", "good.zip", "a.txt"}).exitCode, 0);
    const std::string before = dir.Read("good.zip");

    auto missing = Archiver({"a", "-ep", "good.zip", "missing.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
    EXPECT_EQ(dir.Read("good.zip"), before);

    dir.Write("folder/x", "");
    EXPECT_EQ(Archiver({"a", "-ep", "good.zip", "folder"}).exitCode, 1);
    EXPECT_EQ(dir.Read("good.zip"), before);

    EXPECT_EQ(Archiver({"a", "-ep", "new.zip", "missing.txt"}).exitCode, 1);
    EXPECT_FALSE(dir.Exists("new.zip"));

    dir.Write("damaged.zip", "PK\x03\x04 not really an archive");
    auto damaged = Archiver({"a", "-ep", "damaged.zip", "a.txt"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_FALSE(damaged.err.empty());
    EXPECT_EQ(dir.Read("damaged.zip"), "PK\x03\x04 not really an archive");
    // No temporary file is left beside the archives.
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u);  // a.txt, good.zip, damaged.zip
}

TEST_F(ArchiverTest, BadCommandLinesTouchNothing) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"x"}, {"a", "-q", "z.zip", "f"}}) {
        auto r = Archiver(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(ArchiverTest, ExtractsEveryFileWithoutStoredFoldersAsTheMonitorAsks) {
    fs::copy_file(kData + "nested.zip", dir.Path() / "RETORNO-src.zip");
    // The monitor writes the folder with a backslash before the closing quote, which reaches
    // the program as a trailing quote; the folder is made when missing.
    auto r = Archiver({"e", "-y", dir.Folder() + "retorno-SRC.ZIP", dir.Folder() + "RETORNO\""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.Read("RETORNO/a.txt"), "conteudo a\r\n");
    EXPECT_TRUE(dir.Exists("RETORNO/inner.zip"));
    EXPECT_FALSE(dir.Exists("RETORNO/docs"));
}

TEST_F(ArchiverTest, EntryNamesNeverLeaveTheTargetFolder) {
    fs::remove("/tmp/absolute-lmv.txt");
    fs::create_directories(dir.Path() / "out");
    auto r = Archiver({"e", "-y", kData + "BrokenTraversal.zip", dir.Folder() + "out"});
    EXPECT_EQ(r.exitCode, 1);  // the ".." entry has no usable name
    EXPECT_EQ(dir.Read("out/escaped.txt"), "1");
    EXPECT_EQ(dir.Read("out/absolute-lmv.txt"), "2");
    EXPECT_EQ(dir.Read("out/escaped2.txt"), "3");
    EXPECT_EQ(dir.Read("out/ok.txt"), "5");
    EXPECT_FALSE(dir.Exists("escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-lmv.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
              1);  // only "out"
}

TEST_F(ArchiverTest, ExistingFilesAreReplacedOnlyWithYes) {
    fs::copy_file(kData + "nested.zip", dir.Path() / "n.zip");
    dir.Write("out/A.TXT", "old");  // matches a.txt without regard to case
    auto r = Archiver({"e", "n.zip", "out"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(dir.Read("out/A.TXT"), "old");
    EXPECT_NE(r.err.find("kept"), std::string::npos);
    ASSERT_EQ(Archiver({"e", "-y", "n.zip", "out"}).exitCode, 0);
    EXPECT_EQ(dir.Read("out/A.TXT"), "conteudo a\r\n");
}

TEST_F(ArchiverTest, DamagedEntryNeverReplacesAGoodFile) {
    dir.Write("out/bad.txt", "the good old content");
    auto r = Archiver({"e", "-y", kData + "BrokenCrc.zip", dir.Folder() + "out"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bad.txt"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("out/good.txt"), "good data\r\n");
    EXPECT_EQ(dir.Read("out/bad.txt"), "the good old content");
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.Path() / "out")) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // no temporary file left
}

TEST_F(ArchiverTest, WhatIsNotAnArchiveIsReportedClearly) {
    dir.Write("text.zip", "just text");
    auto notZip = Archiver({"e", "-y", "text.zip", "out"});
    EXPECT_EQ(notZip.exitCode, 1);
    EXPECT_NE(notZip.err.find("text.zip"), std::string::npos);
    auto missing = Archiver({"e", "-y", "none.zip", "out"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.zip"), std::string::npos);
}

}  // namespace
}  // namespace lmv
