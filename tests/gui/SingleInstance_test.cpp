// The monitor program itself under a real X server (Xvfb): one monitor per desktop title and
// one per application folder. The warning box is answered with xdotool, as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TempFolder.h"
#include "XvfbDesktop.h"

namespace lmv {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public testing::Test {
protected:
    bool WaitForWindow(const std::string& title) { return !desktop.FindWindow(title).empty(); }
    // Copies the monitor into a folder of its own: that folder is its application folder.
    std::string Install(const test::TempFolder& folder) {
        auto target = folder.Path() / "lumetraMonitorVelos";
        std::filesystem::copy_file(std::string(LMV_BIN_DIR) + "/lumetraMonitorVelos", target);
        return target.string();
    }
    pid_t StartMonitor(const std::string& program) {
        return desktop.Start({program}, {"QT_QPA_PLATFORM=xcb"});
    }
    // The warning box is answered like a user does: Return on the focused button.
    void AnswerWarning() {
        ASSERT_TRUE(desktop.AnswerBox("Aviso do sistema")) << "no warning box appeared";
    }

    test::XvfbDesktop desktop;
};

TEST_F(SingleInstanceTest, SecondMonitorOnTheSameFolderWarnsAndEnds) {
    test::TempFolder app;
    std::string program = Install(app);
    pid_t first = StartMonitor(program);
    ASSERT_TRUE(WaitForWindow("lumetra Monitor Velos 2.8"));
    pid_t second = StartMonitor(program);
    AnswerWarning();
    EXPECT_EQ(desktop.WaitEnd(second, 10000ms), 0);
    EXPECT_EQ(desktop.WaitEnd(first, 100ms), -1) << "the first monitor must go on running";
}

TEST_F(SingleInstanceTest, AWindowTitledLumetraVelosKeepsTheMonitorFromStarting) {
    desktop.Start({"xmessage", "-title", "Lumetra Velos", "outro programa"});
    ASSERT_TRUE(WaitForWindow("Lumetra Velos"));
    test::TempFolder app;
    pid_t monitor = StartMonitor(Install(app));
    AnswerWarning();
    EXPECT_EQ(desktop.WaitEnd(monitor, 10000ms), 0);
    // No cycle ran: no stage made its folders.
    EXPECT_FALSE(app.Exists("EDI"));
    EXPECT_FALSE(app.Exists("PDF"));
}

}  // namespace
}  // namespace lmv
