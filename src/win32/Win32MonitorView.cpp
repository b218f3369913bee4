#include "win32/Win32MonitorView.h"

#include <windows.h>

#include "win32/WideText.h"

namespace lmv::win32 {
namespace {

// Lets every pending message of this thread through. A quit request met on the way is put
// back for the message loop, which it is meant for.
void PumpMessages() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage(int(m.wParam));
            return;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

void Box(const std::string& text, const std::string& caption, UINT icon) {
    // No owner: the status window stays usable while the box waits for the user.
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(),
                MB_OK | icon | MB_SETFOREGROUND);
}

}  // namespace

Win32MonitorView::Win32MonitorView(StatusWindow& window, std::chrono::milliseconds interval)
    : window_(window), cycles_(interval) {}

void Win32MonitorView::OnWindowThread(std::function<void()> call) {
    if (window_.OnWindowThread()) {
        call();
        return;
    }
    window_.Post(std::move(call));
}

void Win32MonitorView::SetStatusText(const std::string& text) {
    StatusWindow* w = &window_;
    OnWindowThread([w, shown = Widen(text)] { w->SetStatusText(shown); });
}

void Win32MonitorView::SetCounterText(CounterLabel label, const std::string& text) {
    StatusWindow* w = &window_;
    OnWindowThread([w, label, shown = Widen(text)] { w->SetCounterText(label, shown); });
}

void Win32MonitorView::ProcessMessages() {
    // On its own thread the cycle never holds the window: nothing to let through.
    if (window_.OnWindowThread()) PumpMessages();
}

void Win32MonitorView::ShowWarningBox(const std::string& text, const std::string& caption) {
    window_.Send([&] { Box(text, caption, MB_ICONWARNING); });
}

void Win32MonitorView::ShowErrorBox(const std::string& text, const std::string& caption) {
    window_.Send([&] { Box(text, caption, MB_ICONERROR); });
}

void Win32MonitorView::SetTimerEnabled(bool enabled) {
    cycles_.SetEnabled(enabled);
}

void Win32MonitorView::RequestQuit() {
    OnWindowThread([] { PostQuitMessage(0); });
}

}  // namespace lmv::win32
