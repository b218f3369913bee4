// A desktop of its own for a test: an Xvfb server on a display number of its own, the xdotool
// calls a user's hands stand for, and the two X requests xdotool lacks (ask a window to close
// as a window manager does, and whether a notification area is present).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"

namespace lmv::test {

class XvfbDesktop {
public:
    XvfbDesktop() {
        // A display number of its own: the server reports on fd 3 once it listens there (it
        // ends without a word when the number is taken). A server of someone else's whose lock
        // file this process cannot see may still answer on the number; the screen's width,
        // made from the number, tells this test's own server from it.
        const unsigned seed = unsigned(getpid()) * 7919u + unsigned(time(nullptr));
        for (unsigned attempt = 0; attempt < 8; ++attempt) {
            const unsigned number = 200 + (seed + attempt * 131u) % 700u;
            display_ = ":" + std::to_string(number);
            width_ = 1024 + int(number % 50);
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
            const std::string screen = std::to_string(width_) + "x776x24";
            xvfb_ = Spawn(
                {"Xvfb", display_, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                {}, {}, fds[1]);
            close(fds[1]);
            std::string reported;
            char c;
            pollfd p{fds[0], POLLIN, 0};
            while (xvfb_ > 0 && poll(&p, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
                reported += c;
            close(fds[0]);
            if (reported == std::to_string(number) && Ours()) return;
            Stop(xvfb_);
            xvfb_ = -1;
        }
        throw std::runtime_error("no Xvfb display of this test's own came up");
    }
    ~XvfbDesktop() {
        for (auto p = started_.rbegin(); p != started_.rend(); ++p) Stop(*p);
        Stop(xvfb_);
    }
    XvfbDesktop(const XvfbDesktop&) = delete;
    XvfbDesktop& operator=(const XvfbDesktop&) = delete;

    const std::string& Display() const { return display_; }
    std::string DisplayEnv() const { return "DISPLAY=" + display_; }

    // Runs a program on this desktop to its end; true when it ended with 0 within 5 s.
    bool Run(const std::vector<std::string>& args) const {
        return WaitExit(Spawn(args, {DisplayEnv()}), std::chrono::milliseconds(5000)) == 0;
    }
    // Starts a program on this desktop, ended with the desktop.
    pid_t Start(const std::vector<std::string>& args, std::vector<std::string> env = {},
                const std::string& folder = {}) {
        env.push_back(DisplayEnv());
        pid_t p = Spawn(args, env, folder);
        started_.push_back(p);
        return p;
    }

    // Waits for a program started here to end: its exit status, or -1 when it still runs.
    int WaitEnd(pid_t pid, std::chrono::milliseconds within) {
        const int status = WaitExit(pid, within);
        if (status >= 0) std::erase(started_, pid);  // reaped: never signalled again
        return status;
    }

    // The id of the top-level window with exactly this title ("" when none within the time);
    // with `visible`, only a mapped one counts.
    std::string FindWindow(
        const std::string& title, bool visible = false,
        std::chrono::milliseconds within = std::chrono::milliseconds(10000)) const {
        std::vector<std::string> args{"xdotool", "search"};
        if (visible) args.push_back("--onlyvisible");
        args.insert(args.end(), {"--name", "^" + title + "$"});
        std::string command = "DISPLAY=" + display_;
        for (const auto& a : args) command += " '" + a + "'";
        for (auto end = std::chrono::steady_clock::now() + within;;) {
            std::string out = ShellOutput(command + " 2>/dev/null");
            if (auto nl = out.find('\n'); nl != std::string::npos) return out.substr(0, nl);
            if (std::chrono::steady_clock::now() >= end) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // Clicks at a point of a window, relative to its top left corner.
    bool Click(const std::string& window, int x, int y) const {
        return Run({"xdotool", "mousemove", "--window", window, std::to_string(x),
                    std::to_string(y), "click", "1"});
    }
    // Answers the box with this title like a user: Return on its focused button.
    bool AnswerBox(const std::string& title) const {
        if (FindWindow(title, true).empty()) return false;
        // A box that is still settling can refuse the focus for a moment: try again until it
        // is gone.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string box = FindWindow(title, true, std::chrono::milliseconds(0));
            if (box.empty()) return true;
            Run({"xdotool", "windowfocus", "--sync", box, "key", "Return"});
            for (int k = 0;
                 k < 10 && !FindWindow(title, true, std::chrono::milliseconds(0)).empty(); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return FindWindow(title, true, std::chrono::milliseconds(0)).empty();
    }

    // Asks a window to close the way a window manager does for its close box.
    bool SendClose(const std::string& window) const {
        ::Display* d = XOpenDisplay(display_.c_str());
        if (!d) return false;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = std::stoul(window);
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, e.xclient.window, False, NoEventMask, &e);
        XCloseDisplay(d);
        return true;
    }
    // True when a notification area owns its selection on this desktop.
    bool HasNotificationArea() const {
        ::Display* d = XOpenDisplay(display_.c_str());
        if (!d) return false;
        const bool owned =
            XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != None;
        XCloseDisplay(d);
        return owned;
    }
    // Starts a notification area (trayer) and waits until it is there. Under load trayer now
    // and then fails to open a display that was just verified; it is then started again.
    bool StartNotificationArea() {
        for (int attempt = 0; attempt < 8; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const pid_t trayer =
                Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                       "--width", "120", "--height", "24"});
            for (int k = 0; k < 200 && !HasNotificationArea(); ++k)
                if (WaitEnd(trayer, std::chrono::milliseconds(50)) >= 0) break;
            if (HasNotificationArea()) return true;
        }
        return false;
    }

private:
    bool Ours() const {
        return ShellOutput("DISPLAY=" + display_ + " xdotool getdisplaygeometry 2>/dev/null") ==
               std::to_string(width_) + " 776\n";
    }

    std::string display_;
    int width_ = 0;
    pid_t xvfb_ = -1;
    std::vector<pid_t> started_;
};

}  // namespace lmv::test
