#include "platform/process.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "OnlyOn.h"
#include "TempFolder.h"

namespace lmv::platform {
namespace {

TEST(Process, SplitsParameterStringsByWindowsRules) {
    struct Case {
        const char* params;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {}},
        {"  a  b ", {"a", "b"}},
        {"a -ibck -afzip", {"a", "-ibck", "-afzip"}},
        {R"("C:\My Files\x.zip" b)", {R"(C:\My Files\x.zip)", "b"}},
        {R"(C:\My Files\x.txt)", {"C:\\My", "Files\\x.txt"}},          // unquoted blank splits
        {R"(e -y x.zip C:\dir\)", {"e", "-y", "x.zip", "C:\\dir\\"}},  // trailing backslash kept
        {R"(a\\\"b)", {R"(a\"b)"}},      // 2n+1 backslashes: literal quote
        {R"("a\\" b)", {R"(a\)", "b"}},  // 2n backslashes: quote closes
        {R"(a\\b)", {R"(a\\b)"}},        // not before a quote: literal
        {R"("a""b")", {R"(a"b)"}},       // "" inside quotes
        {R"(x"y z"w)", {"xy zw"}},       // quotes inside a word
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.params), c.args) << c.params;
}

TEST(Process, StartsDetachedWithSplitArgumentsAndLeavesNoZombie) {
    test::TempFolder tmp;
    // The probe under a name in another case than the one asked for.
    std::filesystem::copy_file(LMV_PLATFORM_PROBE, tmp.Path() / "Prog.EXE");
    std::string target = tmp.Folder() + "result";
    ASSERT_TRUE(ShellOpen(tmp.Folder() + "prog.exe", "args " + target + " \"two words\" x"));
    for (int k = 0; k < 1000 && !tmp.Exists("result.out"); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(tmp.Read("result.out"), target + "|two words|x|");
#ifndef _WIN32
    // The intermediate child has been reaped and the program is not our child.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
#endif
}

// A detached program's reasons for failing go where the monitor's own standard error goes
// (the session's journal), not into the void.
TEST(Process, TheProgramWritesToTheMonitorsStandardError) {
    LMV_LINUX_ONLY("the session's journal is the standard error a detached program inherits");
#ifndef _WIN32
    test::TempFolder tmp;
    tmp.Write("fail.exe", "#!/bin/sh\necho \"fail.exe: cannot read $1\" >&2\nexit 1\n");
    std::filesystem::permissions(tmp.Path() / "fail.exe", std::filesystem::perms::owner_all);
    std::FILE* journal = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    dup2(fileno(journal), STDERR_FILENO);
    const bool started = ShellOpen(tmp.Folder() + "fail.exe", "x.zip");
    dup2(saved, STDERR_FILENO);
    close(saved);
    ASSERT_TRUE(started);
    const std::string expected = "fail.exe: cannot read x.zip\n";
    std::string text;
    for (int k = 0; k < 1000 && text.size() < expected.size(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        char buf[256];
        const ssize_t n = pread(fileno(journal), buf, sizeof buf, 0);
        text.assign(buf, n > 0 ? std::size_t(n) : 0);
    }
    EXPECT_EQ(text, expected);
    std::fclose(journal);
#endif
}

TEST(Process, MissingProgramIsReported) {
    test::TempFolder tmp;
    tmp.Write("sub/x.txt", "");
    EXPECT_FALSE(ShellOpen("/nonexistent/WinRAR.exe", "a"));
    EXPECT_FALSE(ShellOpen(tmp.Folder() + "WinRAR.exe", "a"));
    EXPECT_FALSE(ShellOpen(tmp.Folder() + "sub", "a"));  // a folder is no program
}

}  // namespace
}  // namespace lmv::platform
