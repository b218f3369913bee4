#include "platform/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TempFolder.h"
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
    EXPECT_EQ(ApplicationFolder().back(), '/');
    SetApplicationFolder("/tmp/app");
    EXPECT_EQ(ApplicationFolder(), "/tmp/app/");
    SetApplicationFolder("");
}

}  // namespace
}  // namespace lmv::platform

namespace lmv::platform {
namespace {

// Lookups in other cases go through a cached listing of each folder; it must see every change,
// whether made through this layer or by another program.
TEST(Paths, CaseVariantsAreFoundAfterEveryKindOfChange) {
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
