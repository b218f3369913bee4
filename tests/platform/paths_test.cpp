#include "platform/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "OnlyOn.h"
#include "TempFolder.h"
#include "platform/asciitext.h"
#include "platform/files.h"

namespace lmv::platform {
namespace {

TEST(Paths, WildcardsMatchWithoutCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.smt", "ENVIO01.SMT", true}, {"*.smt", "envio.smt.bak", false},
        {"*.T2P", "job.t2p", true},     {"*.zip", "a.zip", true},
        {"*.zip", "azip", false},       {"*.TMP", "x.tmp", true},
        {"*", "anything", true},        {"a?c", "ABC", true},
        {"a?c", "ac", false},           {"*a*b*", "xxAyyBzz", true},
        {"*.7za", "j.7ZA", true},       {"*.7za", "j.7z", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Paths, ResolvesComponentsWithoutCaseAndKeepsMissingOnesAsWritten) {
    LMV_LINUX_ONLY("Windows matches names without case itself: paths are used as written");
    test::TempFolder tmp;
    tmp.Write("EDI/Erros/Job.smt", "x");
    tmp.Write("PDF/a.txt", "x");
    const std::string base = tmp.Folder();
    EXPECT_EQ(ResolvePath(base + "edi\\erros\\JOB.SMT"), base + "EDI/Erros/Job.smt");
    EXPECT_EQ(ResolvePath(base + "pdf\\Processados\\"), base + "PDF/Processados/");
    EXPECT_EQ(ResolvePath(base + "Edi\\LOG\\2026-12\\x.log"), base + "EDI/LOG/2026-12/x.log");
    EXPECT_EQ(ResolvePath(base + "EDI/Erros"), base + "EDI/Erros");
}

TEST(Paths, ResolutionPicksTheFirstNameInByteOrderWhenSeveralMatch) {
    LMV_LINUX_ONLY("a Windows folder cannot hold two names that differ only in case");
    test::TempFolder tmp;
    tmp.Write("pdf/b", "");
    tmp.Write("PDF/a", "");
    EXPECT_EQ(ResolvePath(tmp.Folder() + "Pdf"), tmp.Folder() + "PDF");
}

TEST(Paths, SplitsFolderAndName) {
    EXPECT_EQ(ExtractFilePath("C:\\app\\EDI\\x.smt"), "C:\\app\\EDI\\");
    EXPECT_EQ(ExtractFileName("/app/EDI\\x.smt"), "x.smt");
    EXPECT_EQ(ExtractFilePath("x.smt"), "");
}

TEST(Paths, ApplicationFolderEndsWithSlash) {
#ifdef _WIN32
    // The executable's folder, as the system names it.
    EXPECT_EQ(ApplicationFolder(), ExtractFilePath(ExecutablePath()));
    EXPECT_EQ(ApplicationFolder().back(), '\\');
#else
    EXPECT_EQ(ApplicationFolder().back(), '/');
#endif
    SetApplicationFolder("/tmp/app");
    EXPECT_EQ(ApplicationFolder(), "/tmp/app/");
    SetApplicationFolder("");
}

// The folder rule: a portable folder (outside programs beside the executable) keeps its jobs
// beside the executable; an installed program keeps them in the user's data folder.
TEST(Paths, DefaultApplicationFolderFollowsTheInstallation) {
    LMV_LINUX_ONLY(
        "installed packages and the XDG data folder; on Windows the application "
        "folder is always the executable's");
    test::TempFolder portable, installed;
    portable.Write("winrar.EXE", "program");  // found without regard to case
    installed.Write("lumetraMonitorVelos", "program");
    const std::string monitor = "/lumetraMonitorVelos";
    struct Case {
        std::string exe, xdgDataHome, home, expected;
    };
    const Case cases[] = {
        {portable.Path().string() + monitor, "/data", "/home/ana", portable.Folder()},
        {installed.Path().string() + monitor, "/data", "/home/ana", "/data/lumetraMonitorVelos/"},
        {installed.Path().string() + monitor, "", "/home/ana",
         "/home/ana/.local/share/lumetraMonitorVelos/"},
        // A relative $XDG_DATA_HOME is not valid and is ignored.
        {installed.Path().string() + monitor, "rel/data", "/home/ana/",
         "/home/ana/.local/share/lumetraMonitorVelos/"},
        {"", "/data/", "/home/ana", "/data/lumetraMonitorVelos/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultApplicationFolder(c.exe, c.xdgDataHome, c.home), c.expected) << c.exe;
}

TEST(Paths, SelectApplicationFolderRefusesWhatCannotServe) {
    test::TempFolder app;
    app.Write("file.txt", "x");
    EXPECT_NE(SelectApplicationFolder(app.Folder() + "missing").find("does not exist"),
              std::string::npos);
    EXPECT_NE(SelectApplicationFolder(app.Folder() + "file.txt").find("is not a folder"),
              std::string::npos);
    const std::string before = ApplicationFolder();
    EXPECT_EQ(ApplicationFolder(), before) << "a refused folder must not be taken";

    EXPECT_EQ(SelectApplicationFolder(app.Path().string()), "");
    EXPECT_EQ(ApplicationFolder(), app.Folder());
    SetApplicationFolder("");
}

// The test program has no outside programs beside it and none installed: the application
// folder is where they are looked for last, so the missing-program warning can name it.
TEST(Paths, OutsideProgramsFallBackToTheApplicationFolder) {
    test::TempFolder app;
    SetApplicationFolder(app.Folder());
    EXPECT_EQ(OutsideProgramPath("TXT2PDF.exe"), app.Folder() + "TXT2PDF.exe");
    SetApplicationFolder("");
}

}  // namespace
}  // namespace lmv::platform

namespace lmv::platform {
namespace {

// Lookups in other cases go through a cached listing of each folder; it must see every change,
// whether made through this layer or by another program.
TEST(Paths, CaseVariantsAreFoundAfterEveryKindOfChange) {
    LMV_LINUX_ONLY("the cache of folder listings serves the Linux case-insensitive lookup");
    test::TempFolder tmp;
    tmp.Write("LOG/seed", "");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let the folder's time settle
    const std::string log = tmp.Folder() + "LOG/";
    EXPECT_EQ(ResolvePath(log + "ENVIO01.LOG"), log + "ENVIO01.LOG");  // nothing yet: as written

    tmp.Write("LOG/envio01.log", "written by another program");
    EXPECT_EQ(ResolvePath(log + "ENVIO01.LOG"), log + "envio01.log");

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(ResolvePath(log + "Envio01.Log"), log + "envio01.log");  // listing now kept
    tmp.Write("job.smt", "");
    ASSERT_TRUE(MoveFile(tmp.Folder() + "job.smt", log + "Job.smt"));
    EXPECT_EQ(ResolvePath(log + "JOB.SMT"), log + "Job.smt");
    ASSERT_TRUE(DeleteFile(log + "job.SMT"));
    EXPECT_EQ(ResolvePath(log + "JOB.SMT"), log + "JOB.SMT");

    std::filesystem::remove(tmp.Path() / "LOG/envio01.log");  // removed behind the layer's back
    EXPECT_EQ(ResolvePath(log + "ENVIO01.LOG"), log + "ENVIO01.LOG");
    for (int k = 0; k < 50; ++k) tmp.Write("LOG/f" + std::to_string(k), "");
    EXPECT_EQ(ResolvePath(log + "F42"), log + "f42");
}

}  // namespace
}  // namespace lmv::platform
