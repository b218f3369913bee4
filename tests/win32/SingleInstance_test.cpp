// The monitor program itself under Wine: a second start finds the first by its application
// window's title, warns, brings the first one's window forward and ends without a cycle;
// "Fechar" ends the first one. One test: two of them side by side would find each other.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "WindowTesting.h"
#include "win32/WideText.h"
#include "win32/WindowMessages.h"

namespace lmv::win32 {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `done` holds.
bool Within(std::chrono::milliseconds bound, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class Program {
public:
    explicit Program(const std::string& folder) {
        std::wstring line = L"\"" + Widen(LMV_BIN_DIR "/lumetraMonitorVelos.exe") +
                            L"\" --folder \"" + Widen(folder) + L"\"";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &start, &info_) != FALSE;
    }
    ~Program() {
        if (!started_) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hThread);
        CloseHandle(info_.hProcess);
    }
    bool Started() const { return started_; }
    DWORD Id() const { return info_.dwProcessId; }
    // The exit code, or -1 when it still runs after `bound`.
    long WaitEnd(std::chrono::milliseconds bound) {
        if (WaitForSingleObject(info_.hProcess, DWORD(bound.count())) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return long(code);
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

DWORD ProcessOf(HWND hwnd) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    return process;
}

// A top-level window of `process` with the class `cls`; null when there is none.
HWND WindowOf(DWORD process, const wchar_t* cls) {
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w;
         w = FindWindowExW(nullptr, w, cls, nullptr))
        if (ProcessOf(w) == process) return w;
    return nullptr;
}

TEST(MonitorProgram, SecondStartWarnsBringsTheFirstForwardAndEnds) {
    ASSERT_EQ(FindWindowW(nullptr, L"Lumetra Velos"), nullptr) << "a monitor already runs here";
    test::TempDir firstFolder, secondFolder;
    Program first(Narrow(firstFolder.Path().wstring()));
    ASSERT_TRUE(first.Started());
    HWND status = nullptr;
    ASSERT_TRUE(Within(20s, [&] {
        status = WindowOf(first.Id(), L"LumetraVelosStatusWindow");
        return status && IsWindowVisible(status) && FindWindowW(nullptr, L"Lumetra Velos");
    })) << "the monitor's window did not appear";
    EXPECT_EQ(ProcessOf(FindWindowW(nullptr, L"Lumetra Velos")), first.Id());
    EXPECT_EQ(test::TextOf(status), "lumetra Monitor Velos 2.8");

    // Closed: hidden, or minimised where no notification area holds the icon.
    PostMessageW(status, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Within(5s, [&] { return !IsWindowVisible(status) || IsIconic(status); }));

    // Another folder, the same desktop: the title keeps it from starting.
    Program second(Narrow(secondFolder.Path().wstring()));
    ASSERT_TRUE(second.Started());
    HWND box = nullptr;
    // Found once it is up and filled in (the box exists a moment before its texts do).
    ASSERT_TRUE(Within(20s, [&] {
        box = WindowOf(second.Id(), L"#32770");
        return box && IsWindowVisible(box) && !test::ReadBox(box).text.empty();
    })) << "no warning box appeared";
    const test::SeenBox seen = test::ReadBox(box);
    EXPECT_EQ(seen.caption, "Aviso do sistema");
    EXPECT_EQ(seen.text, "O lumetra Velos já está em execução no seu computador.");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(second.WaitEnd(10s), 0);
    EXPECT_FALSE(std::filesystem::exists(secondFolder.Path() / "EDI")) << "no cycle may run";

    // The first one shows its window again, where it was.
    EXPECT_TRUE(Within(5s, [&] { return IsWindowVisible(status) && !IsIconic(status); }));
    EXPECT_EQ(first.WaitEnd(0ms), -1) << "the first monitor must go on running";

    // "Fechar" ends it, and its application window goes with it.
    PostMessageW(status, WM_COMMAND, MAKEWPARAM(kCmdFechar, BN_CLICKED), 0);
    EXPECT_EQ(first.WaitEnd(10s), 0);
    EXPECT_EQ(FindWindowW(nullptr, L"Lumetra Velos"), nullptr);
}

}  // namespace
}  // namespace lmv::win32
