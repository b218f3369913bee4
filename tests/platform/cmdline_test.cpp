/*
 * Tests ParseCommandLine against small specs. Help and version answer on standard output with
 * status 0. Unknown or malformed options are refused with kExitUsage, a reason and the usage on
 * standard error. Options and operands may come in any order. A spec with singleDashIsOperand
 * passes single-dash words through as operands. Parse captures both streams, so each case can
 * check which of them was written.
 */
#include "platform/cmdline.h"

#include <gtest/gtest.h>

#include <sstream>

namespace lmv::platform {
namespace {

// One flag without a value, one option taking DIR, and at most one operand; the usage line
// expected below is built from these fields in this order.
const CommandLineSpec kTool{
    .program = "tool",
    .operands = "FILE",
    .summary = "Does one thing.",
    .options = {{"--dry-run", "", "print only"}, {"--folder", "DIR", "where to look"}},
    .maxOperands = 1};

struct Outcome {
    ParseResult result;
    std::string out, err;
};

// The streams are read only after ParseCommandLine has returned, so the Outcome starts with empty
// texts and is filled in afterwards.
Outcome Parse(const CommandLineSpec& spec, std::vector<std::string> args) {
    std::ostringstream out, err;
    Outcome o{ParseCommandLine(spec, args, out, err), "", ""};
    o.out = out.str();
    o.err = err.str();
    return o;
}

TEST(CommandLine, HelpAndVersionAnswerOnStandardOutput) {
    // Help wins wherever it stands: after an operand, and even before an unknown option, which the
    // third case shows is then not reported.
    for (const auto& args : {std::vector<std::string>{"--help"},
                             {"x.smt", "-h"},
                             {"--dry-run", "--help", "--bogus"}}) {
        const Outcome o = Parse(kTool, args);
        ASSERT_EQ(o.result.exitStatus, 0) << testing::PrintToString(args);
        EXPECT_TRUE(o.out.starts_with("usage: tool [--dry-run] [--folder DIR] FILE\n")) << o.out;
        EXPECT_NE(o.out.find("  --folder DIR  where to look\n"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("--version"), std::string::npos);
        EXPECT_EQ(o.err, "");
    }
    const Outcome v = Parse(kTool, {"--version"});
    EXPECT_EQ(v.result.exitStatus, 0);
    EXPECT_EQ(v.out, "tool (" LMV_PRODUCT_NAME ") " LMV_VERSION "\n");
}

TEST(CommandLine, RefusesWhatItDoesNotKnowBeforeAnythingStarts) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // Each reason must be the start of the error text; the usage follows it there.
    const Case cases[] = {
        {{"--bogus"}, "tool: unknown option '--bogus'\n"},
        {{"--bogus=1", "x"}, "tool: unknown option '--bogus'\n"},
        {{"-x"}, "tool: unknown option '-x'\n"},
        {{"--folder"}, "tool: option '--folder' needs a value (DIR)\n"},
        {{"--dry-run=yes"}, "tool: option '--dry-run' takes no value\n"},
        {{"a.smt", "b.smt"}, "tool: unexpected argument 'b.smt'\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = Parse(kTool, c.args);
        EXPECT_EQ(o.result.exitStatus, kExitUsage) << testing::PrintToString(c.args);
        EXPECT_TRUE(o.err.starts_with(c.reason)) << o.err;
        EXPECT_NE(o.err.find("usage: tool"), std::string::npos);
        EXPECT_EQ(o.out, "");
    }
}

TEST(CommandLine, TakesOptionsAndOperandsInAnyOrder) {
    // Both "--folder /a" and "--folder=/b" are accepted, and the later value replaces the earlier
    // one.
    const Outcome o = Parse(kTool, {"--folder", "/a", "x.smt", "--dry-run", "--folder=/b"});
    ASSERT_FALSE(o.result.exitStatus) << o.err;
    EXPECT_TRUE(o.result.line.Has("--dry-run"));
    EXPECT_EQ(o.result.line.Value("--folder"), "/b");  // the last one wins
    EXPECT_EQ(o.result.line.operands, std::vector<std::string>{"x.smt"});
    // Value gives an empty optional when the option was never given.
    EXPECT_FALSE(Parse(kTool, {}).result.line.Value("--folder"));

    // "--" ends the options: a file named like one is still a file.
    const Outcome dashed = Parse(kTool, {"--", "--dry-run"});
    ASSERT_FALSE(dashed.result.exitStatus);
    EXPECT_FALSE(dashed.result.line.Has("--dry-run"));
    EXPECT_EQ(dashed.result.line.operands, std::vector<std::string>{"--dry-run"});
}

// The outside programs keep their own single-dash switches; only long options are checked.
TEST(CommandLine, SingleDashSwitchesCanBeOperands) {
    // std::size_t(-1) is the largest count, so the number of operands is not limited.
    const CommandLineSpec archiver{
        .program = "WinRAR.exe", .singleDashIsOperand = true, .maxOperands = std::size_t(-1)};
    const Outcome o = Parse(archiver, {"a", "-afzip", "-ep", "-ibck", "x.zip", "-"});
    ASSERT_FALSE(o.result.exitStatus) << o.err;
    EXPECT_EQ(o.result.line.operands,
              (std::vector<std::string>{"a", "-afzip", "-ep", "-ibck", "x.zip", "-"}));
    // Here "-h" is an operand, so nothing is answered. An empty exitStatus means the program goes
    // on, which is also what the ASSERT_FALSE checks above rely on. Long options are still
    // checked: "--bogus" is refused and "--version" is answered.
    EXPECT_EQ(Parse(archiver, {"-h"}).result.exitStatus, std::nullopt);
    EXPECT_EQ(Parse(archiver, {"a", "--bogus"}).result.exitStatus, kExitUsage);
    EXPECT_EQ(Parse(archiver, {"--version"}).result.exitStatus, 0);
}

}  // namespace
}  // namespace lmv::platform
