/*
 * Tests how the monitor reads its command line. ApplyMonitorCommandLine takes the arguments plus
 * an output stream and an error stream. It returns nullopt when the program should go on, and an
 * exit code when it should end: 2 for a bad line, 0 for --version. A valid --folder sets the
 * process-wide application folder and names it on the error stream. The fixture's destructor
 * clears that folder so the next test starts without it.
 */
#include "monitor/MonitorCommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "TempFolder.h"
#include "platform/paths.h"
#include "platform/version.h"

namespace lmv {
namespace {

class MonitorCommandLineTest : public testing::Test {
protected:
    ~MonitorCommandLineTest() override { platform::SetApplicationFolder(""); }

    std::optional<int> Apply(const std::vector<std::string>& args) {
        // One fixture's streams serve every case in the loop below, so without clearing them an
        // earlier case's reason could satisfy the find check of a later one.
        out.str("");
        err.str("");
        return ApplyMonitorCommandLine(args, out, err);
    }

    test::TempFolder app;
    std::ostringstream out, err;
};

TEST_F(MonitorCommandLineTest, FolderGivenBecomesTheApplicationFolderAndIsNamed) {
    EXPECT_EQ(Apply({"--folder", app.Path().string()}), std::nullopt) << err.str();
    // Path() is given, but the stored value matches Folder(), the form that other tests append
    // file names to directly.
    EXPECT_EQ(platform::ApplicationFolder(), app.Folder());
    EXPECT_EQ(err.str(), "lumetraMonitorVelos: application folder " + app.Folder() + "\n");
}

// Nothing may start on a bad command line: the folder stays as it was.
TEST_F(MonitorCommandLineTest, BadCommandLinesEndTheProgramBeforeItStarts) {
    // Set first so that the check at the end of each case shows that a rejected --folder left this
    // value unchanged.
    platform::SetApplicationFolder(app.Folder());
    app.Write("plain.txt", "x");
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    const Case cases[] = {
        {{"--folder", app.Folder() + "missing"}, "does not exist"},
        {{"--folder", app.Folder() + "plain.txt"}, "is not a folder"},
        {{"--folder"}, "needs a value"},
        {{"-platform", "xcb"}, "unknown option '-platform'"},
        {{"extra"}, "unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Apply(c.args), 2) << testing::PrintToString(c.args);
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_EQ(platform::ApplicationFolder(), app.Folder());
    }
    // --version is the one case that ends the program with 0, and it writes to out rather than
    // err.
    EXPECT_EQ(Apply({"--version"}), 0);
    EXPECT_EQ(out.str(), "lumetraMonitorVelos (lumetra Monitor Velos) " LMV_VERSION "\n");
}

}  // namespace
}  // namespace lmv
