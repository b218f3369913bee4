// Program entry of the monitor on Windows: the single-instance test, then the status window,
// the icon and the processing cycle on its own thread beside the message loop.
#include <windows.h>
// The shell's and the controls' declarations need windows.h first.
#include <commctrl.h>
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "monitor/AppTexts.h"
#include "monitor/MonitorCommandLine.h"
#include "platform/cmdline.h"
#include "platform/instancelock.h"
#include "platform/paths.h"
#include "win32/InstanceWindow.h"
#include "win32/MonitorApplication.h"
#include "win32/WideText.h"

namespace {

// A window program has no console of its own: "--help", "--version" and the start-up lines
// go to the console it was started from, when there is one and nothing was redirected.
void ReachParentConsole() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) return;  // redirected: the CRT already has it
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::FILE* ignored = nullptr;
    static_cast<void>(freopen_s(&ignored, "CONOUT$", "w", stdout));
    static_cast<void>(freopen_s(&ignored, "CONOUT$", "w", stderr));
    std::ios::sync_with_stdio(true);
}

int MessageLoop(HWND window) {
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // Tab between the buttons, Esc hides the window.
        if (IsDialogMessageW(window, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return int(m.wParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace lmv;
    using namespace std::chrono_literals;
    ReachParentConsole();

    // Settled before any window: "--version" needs no desktop.
    if (auto end = ApplyMonitorCommandLine(lmv::platform::ProgramArguments(__argc, __argv),
                                           std::cout, std::cerr))
        return *end;

    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const std::string title = ApplicationTitle();

    // One monitor per desktop (the application window's title), and one per application
    // folder: two on one folder would send every e-mail twice and race on the job files.
    const std::string folder = platform::ApplicationFolder();
    platform::InstanceLock folderLock;
    const HWND otherWindow = win32::InstanceWindow::Find(win32::Widen(kSingleInstanceTitle));
    const bool folderFree = folderLock.Acquire(folder);
    if (otherWindow || !folderFree) {
        // Busy: the usual warning. No lock possible at all: say so, and do not start.
        const std::string text =
            folderLock.Error().empty() ? kAlreadyRunningText : folderLock.Error();
        std::fprintf(stderr, "%s\n", text.c_str());
        MessageBoxW(nullptr, win32::Widen(text).c_str(),
                    win32::Widen(kAlreadyRunningCaption).c_str(), MB_OK | MB_ICONWARNING);
        // The running monitor shows its window, wherever it was hidden.
        win32::InstanceWindow::AskToShow(otherWindow);
        return 0;
    }

    win32::MonitorApplication monitor(title, kSingleInstanceTitle);
    monitor.Start();
    const int rc = MessageLoop(monitor.Window().Handle());

    // "Fechar" or "Sair": the cycle in hand gets a moment to finish its stage. A stage stuck
    // on a server that never answers does not hold the end: its job stays where it is, not
    // filed and not counted, and is met again at the next start.
    if (!monitor.Finish(1500ms)) {
        monitor.Tray().Remove();
        std::fflush(nullptr);
        std::_Exit(rc);  // the worker still runs: no destructor may pull state from under it
    }
    return rc;
}
