// The monitor program itself on a desktop of its own (Xvfb), with and without a notification
// area (trayer): "Fechar" ends it every time, also while a send hangs on a server that never
// answers; closing the window never makes it unreachable; a second start shows the window.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Loopback.h"
#include "MonitorProcess.h"
#include "TempFolder.h"
#include "XvfbDesktop.h"

namespace lmv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kWindow[] = "lumetra Monitor Velos 2.8";
// The middle of "Fechar" in the window.
constexpr int kFecharX = 533, kFecharY = 340;

class ProgramEndTest : public testing::Test {
protected:
    // A fresh application folder with the monitor and its outside programs, the monitor
    // started on the desktop.
    pid_t StartMonitor(test::TempFolder& app) {
        copies.push_back(std::make_unique<test::MonitorProcess>(app));
        return desktop.Start({app.Folder() + "lumetraMonitorVelos"}, {"QT_QPA_PLATFORM=xcb"},
                             app.Path().string());
    }
    // Presses "Fechar" and gives the time the process took to end (-1 ms: it did not).
    std::chrono::milliseconds PressFechar(pid_t monitor, const std::string& window) {
        const auto pressed = Clock::now();
        if (!desktop.Click(window, kFecharX, kFecharY)) return -1ms;
        if (desktop.WaitEnd(monitor, 10s) != 0) return -1ms;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pressed);
    }
    bool StaysVisible(const std::string& title, std::chrono::milliseconds during) {
        for (auto end = Clock::now() + during; Clock::now() < end;) {
            if (desktop.FindWindow(title, true, 0ms).empty()) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }
    bool Hidden(const std::string& title) {
        for (auto end = Clock::now() + 10s; Clock::now() < end;) {
            if (desktop.FindWindow(title, true, 0ms).empty()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The monitor's icon in the notification area: the monitor's window of an icon's size
    // ("" when none within ten seconds).
    std::string FindIcon() {
        for (auto end = Clock::now() + 10s; Clock::now() < end;) {
            const std::string ids =
                test::ShellOutput("DISPLAY=" + desktop.Display() +
                                  " xdotool search --class '^lumetramonitorvelos$' 2>/dev/null");
            for (std::size_t at = 0, nl; (nl = ids.find('\n', at)) != std::string::npos;
                 at = nl + 1) {
                const std::string id = ids.substr(at, nl - at);
                const std::string geometry = test::ShellOutput("DISPLAY=" + desktop.Display() +
                                                               " xdotool getwindowgeometry " + id);
                int w = 0, h = 0;
                const auto g = geometry.find("Geometry: ");
                if (g != std::string::npos &&
                    std::sscanf(geometry.c_str() + g, "Geometry: %dx%d", &w, &h) == 2 && w >= 16 &&
                    w <= 64 && h >= 16 && h <= 64)
                    return id;
            }
            std::this_thread::sleep_for(100ms);
        }
        return "";
    }

    test::XvfbDesktop desktop;
    std::vector<std::unique_ptr<test::MonitorProcess>> copies;  // only for their copying
};

TEST_F(ProgramEndTest, FecharEndsTheMonitorEveryTimeOnADesktopWithANotificationArea) {
    ASSERT_TRUE(desktop.StartNotificationArea()) << "trayer is needed for this test";
    for (int run = 1; run <= 5; ++run) {
        test::TempFolder app;
        const pid_t monitor = StartMonitor(app);
        const std::string window = desktop.FindWindow(kWindow, true);
        ASSERT_FALSE(window.empty()) << "run " << run;
        const auto took = PressFechar(monitor, window);
        ASSERT_GE(took.count(), 0) << "run " << run << ": the monitor lives on after Fechar";
        std::printf("run %d: ended %lld ms after Fechar\n", run, (long long)took.count());
        EXPECT_TRUE(desktop.HasNotificationArea());
    }
}

TEST_F(ProgramEndTest, FecharDuringASendToASilentServerEndsAtOnceAndKeepsTheJob) {
    ASSERT_TRUE(desktop.StartNotificationArea()) << "trayer is needed for this test";
    // A server that takes the connection and never says a word.
    int port = 0;
    const int listener = test::ListenOnLoopback(4, port);
    std::atomic<bool> accepted{false}, stop{false};
    std::thread silent([&] {
        std::vector<int> held;
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (poll(&p, 1, 50) == 1) {
                held.push_back(test::AcceptNoDelay(listener));
                accepted = true;
            }
        }
        for (int fd : held) close(fd);
    });
    test::TempFolder app;
    app.Write("corpo.txt", "Segue a nota.\r\n");
    app.Write("EDI/ENVIO01.smt", "-h127.0.0.1\r\n-p" + std::to_string(port) +
                                     "\r\n-fvelos@loja.test\r\n-tana@cliente.test\r\n"
                                     "-sNota\r\n-icorpo.txt\r\n");
    const pid_t monitor = StartMonitor(app);
    const std::string window = desktop.FindWindow(kWindow, true);
    ASSERT_FALSE(window.empty());
    // The first cycle's fixed pauses come first; then the stage connects and waits.
    for (auto end = Clock::now() + 60s; !accepted && Clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(accepted) << "the e-mail stage never connected";
    const auto took = PressFechar(monitor, window);
    stop = true;
    silent.join();
    close(listener);
    ASSERT_GE(took.count(), 0) << "the monitor waited for the silent server";
    std::printf("ended %lld ms after Fechar, mid-send\n", (long long)took.count());
    // Within the bound of 1.5 s for the cycle in hand, with room for a loaded machine.
    EXPECT_LT(took, 4000ms);
    EXPECT_TRUE(app.Exists("EDI/ENVIO01.smt")) << "the interrupted job stays in EDI";
    EXPECT_FALSE(app.Exists("EDI/Erros/ENVIO01.smt"));
}

TEST_F(ProgramEndTest, AClickOnTheIconShowsTheWindowAndItsMenuItemSairEndsTheMonitor) {
    ASSERT_TRUE(desktop.StartNotificationArea()) << "trayer is needed for this test";
    test::TempFolder app;
    const pid_t monitor = StartMonitor(app);
    const std::string window = desktop.FindWindow(kWindow, true);
    ASSERT_FALSE(window.empty());
    const std::string icon = FindIcon();
    ASSERT_FALSE(icon.empty()) << "no icon in the notification area";
    ASSERT_TRUE(desktop.SendClose(window));
    ASSERT_TRUE(Hidden(kWindow));
    ASSERT_TRUE(desktop.Click(icon, 11, 11));
    EXPECT_FALSE(desktop.FindWindow(kWindow, true).empty()) << "a click brings the window";

    // The menu opens at the pointer; its last item is "Sair". A loaded machine may open it
    // after the keys went out: then the hands try again.
    int ended = -1;
    for (int attempt = 0; attempt < 5 && ended < 0; ++attempt) {
        desktop.Run({"xdotool", "mousemove", "--window", icon, "11", "11", "click", "3"});
        std::this_thread::sleep_for(300ms);
        desktop.Run({"xdotool", "key", "Up", "Return"});
        ended = desktop.WaitEnd(monitor, 3s);
    }
    EXPECT_EQ(ended, 0) << "\"Sair\" ends the monitor";
}

TEST_F(ProgramEndTest, ASecondStartShowsTheWindowOfTheRunningMonitor) {
    ASSERT_TRUE(desktop.StartNotificationArea()) << "trayer is needed for this test";
    test::TempFolder app;
    const pid_t first = StartMonitor(app);
    const std::string window = desktop.FindWindow(kWindow, true);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(desktop.SendClose(window));
    ASSERT_TRUE(Hidden(kWindow)) << "with an icon to bring it back, a close hides the window";

    const pid_t second = desktop.Start({app.Folder() + "lumetraMonitorVelos"},
                                       {"QT_QPA_PLATFORM=xcb"}, app.Path().string());
    ASSERT_TRUE(desktop.AnswerBox("Aviso do sistema"));
    EXPECT_EQ(desktop.WaitEnd(second, 10s), 0);
    EXPECT_FALSE(desktop.FindWindow(kWindow, true).empty()) << "the running window came back";
    EXPECT_EQ(desktop.WaitEnd(first, 0ms), -1) << "the first monitor goes on";
}

TEST_F(ProgramEndTest, WithoutANotificationAreaACloseLeavesTheWindowReachable) {
    ASSERT_FALSE(desktop.HasNotificationArea());
    test::TempFolder app;
    const pid_t monitor = StartMonitor(app);
    const std::string window = desktop.FindWindow(kWindow, true);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(desktop.SendClose(window));
    EXPECT_TRUE(StaysVisible(kWindow, 2s)) << "nothing could show a hidden window again";
    EXPECT_GE(PressFechar(monitor, window).count(), 0);
}

}  // namespace
}  // namespace lmv
