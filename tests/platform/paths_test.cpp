#include "platform/paths.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace lmv::platform {
namespace {

TEST(Paths, WildcardsMatchWithoutCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.smt", "ENVIO01.SMT", true},  {"*.smt", "envio.smt.bak", false},
        {"*.T2P", "job.t2p", true},      {"*.zip", "a.zip", true},
        {"*.zip", "azip", false},        {"*.TMP", "x.tmp", true},
        {"*", "anything", true},         {"a?c", "ABC", true},
        {"a?c", "ac", false},            {"*a*b*", "xxAyyBzz", true},
        {"*.7za", "j.7ZA", true},        {"*.7za", "j.7z", false},
    };
    for (const auto& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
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
