// The monitor program itself under a real X server (Xvfb): one monitor per desktop title and
// one per application folder. The warning box is answered with xdotool, as a user would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Processes.h"
#include "TempFolder.h"

namespace lmv {
namespace {

using namespace std::chrono_literals;
using test::Spawn;
using test::WaitExit;

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        // Xvfb picks a free display itself and writes its number to fd 3: tests running side
        // by side never share (and never stop) one another's server.
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        xvfb = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                     {}, {}, fds[1]);
        close(fds[1]);
        ASSERT_GT(xvfb, 0) << "Xvfb is needed for this test";
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
        display = ":" + number;
        for (int k = 0; k < 100 && !Run({"xdotool", "getmouselocation"}); ++k)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(Run({"xdotool", "getmouselocation"})) << "Xvfb did not come up on " << display;
    }
    void TearDown() override {
        for (pid_t p : started) test::Stop(p);
        test::Stop(xvfb);
    }

    bool Run(const std::vector<std::string>& args) {
        pid_t p = Spawn(args, {"DISPLAY=" + display});
        return WaitExit(p, 5000ms) == 0;
    }
    bool WaitForWindow(const std::string& title, std::chrono::milliseconds within = 10000ms) {
        for (auto end = std::chrono::steady_clock::now() + within;
             std::chrono::steady_clock::now() < end;) {
            if (Run({"xdotool", "search", "--name", "^" + title + "$"})) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // Copies the monitor into a folder of its own: that folder is its application folder.
    std::string Install(const test::TempFolder& folder) {
        auto target = folder.Path() / "lumetraMonitorVelos";
        std::filesystem::copy_file(std::string(LMV_BIN_DIR) + "/lumetraMonitorVelos", target);
        return target.string();
    }
    pid_t StartMonitor(const std::string& program) {
        pid_t p = Spawn({program}, {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
        started.push_back(p);
        return p;
    }
    // The warning box is answered like a user does: Return on the focused button.
    void AnswerWarning() {
        ASSERT_TRUE(WaitForWindow("Aviso do sistema")) << "no warning box appeared";
        Run({"xdotool", "search", "--name", "^Aviso do sistema$", "windowfocus", "--sync", "key",
             "Return"});
    }

    std::string display;
    pid_t xvfb = -1;
    std::vector<pid_t> started;
};

TEST_F(SingleInstanceTest, SecondMonitorOnTheSameFolderWarnsAndEnds) {
    test::TempFolder app;
    std::string program = Install(app);
    pid_t first = StartMonitor(program);
    ASSERT_TRUE(WaitForWindow("lumetra Monitor Velos 2.8"));
    pid_t second = StartMonitor(program);
    AnswerWarning();
    EXPECT_EQ(WaitExit(second, 10000ms), 0);
    EXPECT_EQ(WaitExit(first, 100ms), -1) << "the first monitor must go on running";
}

TEST_F(SingleInstanceTest, AWindowTitledLumetraVelosKeepsTheMonitorFromStarting) {
    pid_t other =
        Spawn({"xmessage", "-title", "Lumetra Velos", "outro programa"}, {"DISPLAY=" + display});
    started.push_back(other);
    ASSERT_TRUE(WaitForWindow("Lumetra Velos"));
    test::TempFolder app;
    pid_t monitor = StartMonitor(Install(app));
    AnswerWarning();
    EXPECT_EQ(WaitExit(monitor, 10000ms), 0);
    // No cycle ran: no stage made its folders.
    EXPECT_FALSE(app.Exists("EDI"));
    EXPECT_FALSE(app.Exists("PDF"));
}

}  // namespace
}  // namespace lmv
