// The archiver program as the monitor starts it: its command line, ZIP archives that unzip
// accepts, extraction that never leaves the target folder, and failures that leave good
// archives and files alone.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ArchiverCommand.h"
#include "Processes.h"
#include "TempFolder.h"
#include "ZipArchiver.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;
// The program under test, found in the build's binary folder named at compile time by LMV_BIN_DIR.
const std::string kArchiver = LMV_BIN_DIR "/WinRAR.exe";
// Prepared archives used by the extraction tests; the trailing slash lets names be appended
// directly.
const std::string kData = LMV_TEST_DATA_DIR "/jobs/";

TEST(ArchiverCommandTest, CommandLines) {
    // ok says whether parsing must succeed; ep, yes, archive and operands are the expected
    // excludePaths, assumeYes, archive and operands. The cases show a trailing quote cut from a
    // folder ("/r/RETORNO\"" gives "/r/RETORNO"), commands and switches taken in any letter case,
    // and "--" ending the switches so "-odd.zip" is the archive.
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
        // ASSERT stops the test at the first mismatch; the message carries the arguments and the
        // parser's error text.
        ASSERT_EQ(cmd.has_value(), c.ok) << testing::PrintToString(c.args) << error;
        // Every refusal must come with a reason in error.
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

// Each run uses the temporary folder as its working directory, so relative names in a command
// resolve inside it.
class ArchiverTest : public testing::Test {
protected:
    test::ProgramResult Archiver(const std::vector<std::string>& args) {
        return test::RunProgram(kArchiver, args, dir.Path().string());
    }
    // unzip -Z1 prints one entry name per line; sorting makes the comparison independent of the
    // order inside the archive.
    std::string Entries(const std::string& archive) {
        return test::ShellOutput("unzip -Z1 '" + (dir.Path() / archive).string() + "' | sort");
    }
    // unzip -t checks every entry's data and CRC, -qq silences it; system gives 0 only when unzip
    // exits with 0.
    bool ZipTestsClean(const std::string& archive) {
        return system(("unzip -tqq '" + (dir.Path() / archive).string() + "'").c_str()) == 0;
    }
    test::TempFolder dir;
};

// The file is written as XML/Nota.XML but named on the command line as xml\NOTA.xml, so the
// program must match folders and names without regard to case and turn backslashes into
// separators.
TEST_F(ArchiverTest, AddsTheFileWithoutItsPathToANewArchive) {
    dir.Write("XML/Nota.XML", "<nota/>");
    // Backslashes and letter case as a job file writes them; the archive's folder is made.
    auto r = Archiver({"a", "-ibck", "-afzip", "-ep", dir.Folder() + "OUT\\sub\\nota.ZIP",
                       dir.Folder() + "xml\\NOTA.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ZipTestsClean("OUT/sub/nota.ZIP"));
    // With -ep the stored name is the file name alone, in the case it has on disk, not as typed.
    EXPECT_EQ(Entries("OUT/sub/nota.ZIP"), "Nota.XML\n");
    EXPECT_EQ(test::ShellOutput("unzip -p '" + dir.Folder() + "OUT/sub/nota.ZIP'"), "<nota/>");
}

// The second add names only a.txt: its entry is replaced with the new content, and b.txt stays, so
// the listing still shows each name once.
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
    // The relative path is given with backslashes and stored with forward slashes, folders
    // included.
    ASSERT_EQ(Archiver({"a", "z.zip", "d\\e\\f.txt"}).exitCode, 0);
    EXPECT_EQ(Entries("z.zip"), "d/e/f.txt\n");
}

// Four failures in turn: a missing file, a folder as operand, a missing file for a new archive and
// a damaged archive. Each must exit with 1 and leave any existing archive byte for byte as it was.
TEST_F(ArchiverTest, FailuresLeaveTheArchiveAsItWas) {
    dir.Write("a.txt", "a");
    ASSERT_EQ(Archiver({"a", "-ep", "good.zip", "a.txt"}).exitCode, 0);
    const std::string before = dir.Read("good.zip");

    auto missing = Archiver({"a", "-ep", "good.zip", "missing.txt"});
    EXPECT_EQ(missing.exitCode, 1);
    // The error text must name the file that could not be added.
    EXPECT_NE(missing.err.find("missing.txt"), std::string::npos) << missing.err;
    EXPECT_EQ(dir.Read("good.zip"), before);

    dir.Write("folder/x", "");
    EXPECT_EQ(Archiver({"a", "-ep", "good.zip", "folder"}).exitCode, 1);
    EXPECT_EQ(dir.Read("good.zip"), before);

    // A failed add to an archive that does not exist yet must not create it.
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
    // The folder made for the second failure is a directory and is not counted; new.zip was never
    // created.
    EXPECT_EQ(files, 3u);  // a.txt, good.zip, damaged.zip
}

// Usage errors exit with 2, apart from the 1 of a failed operation; "-q" is an unknown switch and
// "x" an unknown command.
TEST_F(ArchiverTest, BadCommandLinesTouchNothing) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"x"}, {"a", "-q", "z.zip", "f"}}) {
        auto r = Archiver(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
    // The fixture wrote nothing, so an empty folder shows no archive, folder or temporary file was
    // made.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST_F(ArchiverTest, ExtractsEveryFileWithoutStoredFoldersAsTheMonitorAsks) {
    // The copy is named RETORNO-src.zip but the command names retorno-SRC.ZIP, so the archive too
    // is found without regard to case.
    fs::copy_file(kData + "nested.zip", dir.Path() / "RETORNO-src.zip");
    // The monitor writes the folder with a backslash before the closing quote, which reaches
    // the program as a trailing quote; the folder is made when missing.
    auto r = Archiver({"e", "-y", dir.Folder() + "retorno-SRC.ZIP", dir.Folder() + "RETORNO\""});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The entry's bytes, CRLF included, arrive unchanged.
    EXPECT_EQ(dir.Read("RETORNO/a.txt"), "conteudo a\r\n");
    // inner.zip is written as a plain file, not opened, and no docs folder is created: every entry
    // lands directly in RETORNO.
    EXPECT_TRUE(dir.Exists("RETORNO/inner.zip"));
    EXPECT_FALSE(dir.Exists("RETORNO/docs"));
}

TEST_F(ArchiverTest, EntryNamesNeverLeaveTheTargetFolder) {
    // Removed first so the final existence check can only see a file written by this run.
    fs::remove("/tmp/absolute-lmv.txt");
    fs::create_directories(dir.Path() / "out");
    auto r = Archiver({"e", "-y", kData + "BrokenTraversal.zip", dir.Folder() + "out"});
    // One failing entry makes the exit code 1, yet the other entries are still extracted.
    EXPECT_EQ(r.exitCode, 1);  // the ".." entry has no usable name
    // Each surviving entry arrives inside out under its final name, whatever its stored path said.
    EXPECT_EQ(dir.Read("out/escaped.txt"), "1");
    EXPECT_EQ(dir.Read("out/absolute-lmv.txt"), "2");
    EXPECT_EQ(dir.Read("out/escaped2.txt"), "3");
    EXPECT_EQ(dir.Read("out/ok.txt"), "5");
    EXPECT_FALSE(dir.Exists("escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/absolute-lmv.txt"));
    // The temporary folder holds nothing but out, so no entry was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()),
              1);  // only "out"
}

TEST_F(ArchiverTest, ExistingFilesAreReplacedOnlyWithYes) {
    fs::copy_file(kData + "nested.zip", dir.Path() / "n.zip");
    // An existing file whose name differs from an entry's only in letter case counts as the same
    // file.
    dir.Write("out/A.TXT", "old");  // matches a.txt without regard to case
    auto r = Archiver({"e", "n.zip", "out"});
    // Keeping a file without -y is not a failure: exit 0, with the word kept in the error output.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(dir.Read("out/A.TXT"), "old");
    EXPECT_NE(r.err.find("kept"), std::string::npos);
    ASSERT_EQ(Archiver({"e", "-y", "n.zip", "out"}).exitCode, 0);
    // With -y the content is replaced under the existing name A.TXT.
    EXPECT_EQ(dir.Read("out/A.TXT"), "conteudo a\r\n");
}

// BrokenCrc.zip holds a good entry and one whose data does not match its CRC.
TEST_F(ArchiverTest, DamagedEntryNeverReplacesAGoodFile) {
    dir.Write("out/bad.txt", "the good old content");
    auto r = Archiver({"e", "-y", kData + "BrokenCrc.zip", dir.Folder() + "out"});
    EXPECT_EQ(r.exitCode, 1);
    // The failure report names the damaged entry.
    EXPECT_NE(r.err.find("bad.txt"), std::string::npos) << r.err;
    // The good entry is still extracted even though another one fails.
    EXPECT_EQ(dir.Read("out/good.txt"), "good data\r\n");
    EXPECT_EQ(dir.Read("out/bad.txt"), "the good old content");
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(dir.Path() / "out")) files += e.is_regular_file();
    // Only good.txt and bad.txt remain: the damaged entry was neither written over the old file
    // nor left beside it.
    EXPECT_EQ(files, 2u);  // no temporary file left
}

// A file that is not a ZIP archive and a missing archive both exit with 1, and the message names
// the archive.
TEST_F(ArchiverTest, WhatIsNotAnArchiveIsReportedClearly) {
    dir.Write("text.zip", "just text");
    auto notZip = Archiver({"e", "-y", "text.zip", "out"});
    EXPECT_EQ(notZip.exitCode, 1);
    EXPECT_NE(notZip.err.find("text.zip"), std::string::npos);
    auto missing = Archiver({"e", "-y", "none.zip", "out"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.zip"), std::string::npos);
}

// Hostile archives, made at test time with libzip: a few kilobytes that expand to megabytes,
// more entries than allowed, a directory that understates an entry.
struct Entry {
    std::string name;
    // Zeros deflate to very little, so a large entry keeps the archive small.
    std::size_t zeros;  // the entry's content: that many zero bytes
};

// ZIP_TRUNCATE replaces any archive already at path, which lets a loop rebuild hostile.zip for
// each case. An ASSERT here returns only from MakeZip, not from the calling test.
void MakeZip(const fs::path& path, const std::vector<Entry>& entries) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    // zip_source_buffer with freep 0 does not take the buffer, and libzip reads the sources at
    // zip_close, so the contents must outlive that call. reserve keeps emplace_back from
    // reallocating, which would move short strings and leave their data pointers dangling.
    std::vector<std::string> contents;
    contents.reserve(entries.size());
    for (const Entry& e : entries) {
        contents.emplace_back(e.zeros, '\0');
        zip_source_t* src = zip_source_buffer(za, contents.back().data(), e.zeros, 0);
        ASSERT_GE(zip_file_add(za, e.name.c_str(), src, 0), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Rewrites the size an entry's headers declare (local header and central directory).
void UnderstateSizes(const fs::path& path, std::uint32_t declared) {
    std::ifstream in(path, std::ios::binary);
    // The whole archive is read into memory, then the sizes are patched and the file is written
    // back.
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    in.close();
    // In the ZIP format, offset 22 of a local header and offset 24 of a central-directory header
    // hold the uncompressed size, so every entry now claims declared bytes while its compressed
    // data and CRC stay as they were.
    auto put = [&](std::size_t at) { std::memcpy(&bytes[at], &declared, 4); };
    for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x03\x04", at + 4))
        put(at + 22);
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4))
        put(at + 24);
    // The temporary stream truncates the file, writes the patched bytes and closes at the end of
    // the statement.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Calls ExtractAll directly, not the program, so small limits can be set and its messages
// collected in a string stream.
class ArchiverLimitsTest : public testing::Test {
protected:
    // Extracts with small limits into out/, where an older file already lies.
    int Extract(const std::string& archive, std::string& err) {
        // Planted before every extraction, so each case checks that an older file in the target
        // survives.
        dir.Write("out/keep.txt", "old");
        archiver::ArchiverCommand cmd;
        cmd.operation = archiver::Operation::Extract;
        cmd.assumeYes = true;
        cmd.archive = (dir.Path() / archive).string();
        cmd.operands = {dir.Folder() + "out"};
        std::ostringstream out;
        const int code = archiver::ExtractAll(cmd, out, limits);
        err = out.str();
        return code;
    }
    std::vector<std::string> OutFiles() {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir.Path() / "out"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // At most 5 entries, 1048576 bytes in all and 524288 bytes (512 KiB) for each entry.
    archiver::ExtractLimits limits{
        .maxEntries = 5, .maxTotalBytes = 1 << 20, .maxEntryBytes = 512 << 10};
    test::TempFolder dir;
};

TEST_F(ArchiverLimitsTest, ArchivesOverALimitAreRefusedWholeAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* reason;
    };
    // First case: 600 KiB in one entry is over 512 KiB. Second: 10 + 3 × 409600 = 1228810 bytes in
    // all is over 1048576, though each entry fits. Third: 6 entries against 5.
    const Case cases[] = {
        {"one entry past the per-entry size",
         {{"a.txt", 10}, {"bomb.bin", 600 << 10}},
         "per entry"},
        {"entries that add up past the total",
         {{"a.txt", 10}, {"b.bin", 400 << 10}, {"c.bin", 400 << 10}, {"d.bin", 400 << 10}},
         "more than the limit of 1048576 bytes"},
        {"more entries than allowed",
         {{"1", 1}, {"2", 1}, {"3", 1}, {"4", 1}, {"5", 1}, {"6", 1}},
         "6 entries, more than the limit of 5"},
    };
    for (const Case& c : cases) {
        MakeZip(dir.Path() / "hostile.zip", c.entries);
        // Compressed zeros keep each hostile archive under 8000 bytes, while it claims up to about
        // 1.2 MB.
        EXPECT_LT(fs::file_size(dir.Path() / "hostile.zip"), 8000u) << c.what;
        std::string err;
        EXPECT_EQ(Extract("hostile.zip", err), archiver::kExitFailure) << c.what;
        EXPECT_NE(err.find("refused, nothing extracted"), std::string::npos) << c.what << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.what << err;
        // Only keep.txt remains: even a.txt, small and listed first, is not extracted, so the
        // limits are checked over the whole archive before anything is written.
        EXPECT_EQ(OutFiles(), std::vector<std::string>{"keep.txt"}) << c.what;
        EXPECT_EQ(dir.Read("out/keep.txt"), "old");
    }
    // Right at the limits the same kind of archive is extracted.
    MakeZip(dir.Path() / "fits.zip",
            {{"keep.txt", 0}, {"b.bin", 512 << 10}, {"c.bin", 512 << 10}, {"d", 0}, {"e", 0}});
    std::string err;
    // Exactly 5 entries, two of exactly 524288 bytes and 1048576 in all: reaching each limit is
    // allowed. With assumeYes the empty keep.txt entry replaces the planted file.
    ASSERT_EQ(Extract("fits.zip", err), archiver::kExitSuccess) << err;
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"b.bin", "c.bin", "d", "e", "keep.txt"}));
    EXPECT_EQ(fs::file_size(dir.Path() / "out/c.bin"), 512u << 10);
}

// A directory that says 100 bytes for what inflates to 4 MiB: no more than the limits allow is
// ever written, and nothing of the archive is left.
TEST_F(ArchiverLimitsTest, AnUnderstatedEntryNeverWritesPastTheLimits) {
    MakeZip(dir.Path() / "liar.zip", {{"small.txt", 3}, {"liar.bin", 4 << 20}});
    // Every entry, small.txt too, now claims 100 bytes.
    UnderstateSizes(dir.Path() / "liar.zip", 100);
    std::string err;
    EXPECT_EQ(Extract("liar.zip", err), archiver::kExitFailure);
    EXPECT_FALSE(err.empty());
    for (const std::string& name : OutFiles())
        EXPECT_LE(fs::file_size(dir.Path() / "out" / name), 100u) << name;
    // No partial file of the understated entry is left.
    EXPECT_FALSE(dir.Exists("out/liar.bin"));
}

// The program itself, with its real limits: one entry more than it accepts.
TEST_F(ArchiverTest, TheProgramRefusesMoreEntriesThanItsLimit) {
    std::vector<Entry> entries;
    // k runs from 0 through kMaxArchiveEntries, giving one entry more than the limit, each named f
    // and its number.
    for (std::int64_t k = 0; k <= limits::kMaxArchiveEntries; ++k)
        entries.push_back({"f" + std::to_string(k), 0});
    MakeZip(dir.Path() / "many.zip", entries);
    // The target is written as the monitor writes it, with the trailing quote.
    auto r = Archiver({"e", "-y", "many.zip", dir.Folder() + "RETORNO\""});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
    // The refusal names the limit it exceeded.
    EXPECT_NE(r.err.find(std::to_string(limits::kMaxArchiveEntries)), std::string::npos);
    // Unlike a successful extraction, which makes a missing target folder, a refused archive
    // leaves no RETORNO behind.
    EXPECT_FALSE(dir.Exists("RETORNO"));
}

}  // namespace
}  // namespace lmv
