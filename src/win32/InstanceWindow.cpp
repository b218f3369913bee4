#include "win32/InstanceWindow.h"

namespace lmv::win32 {
namespace {

constexpr const wchar_t* kWindowClass = L"LumetraVelosApplicationWindow";

UINT ShowRequestMessage() {
    static const UINT message = RegisterWindowMessageW(L"LumetraVelosShowStatusWindow");
    return message;
}

}  // namespace

InstanceWindow::InstanceWindow(const std::wstring& title, std::function<void()> onShow)
    : onShow_(std::move(onShow)) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &InstanceWindow::WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return;
    // Top-level (a message-only window is invisible to FindWindowW), never shown, and kept
    // off the taskbar as a tool window.
    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, title.c_str(), WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, GetModuleHandleW(nullptr), this);
}

InstanceWindow::~InstanceWindow() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

HWND InstanceWindow::Find(const std::wstring& title) {
    return FindWindowW(nullptr, title.c_str());
}

bool InstanceWindow::AskToShow(HWND window) {
    wchar_t cls[64] = {};
    if (!window || !GetClassNameW(window, cls, int(std::size(cls))) ||
        std::wstring_view(cls) != kWindowClass)
        return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Only the program in the foreground may hand it on.
    AllowSetForegroundWindow(process);
    return PostMessageW(window, ShowRequestMessage(), 0, 0) != FALSE;
}

LRESULT CALLBACK InstanceWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<InstanceWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == ShowRequestMessage()) {
        if (self->onShow_) self->onShow_();
        return 0;
    }
    // A close asked from outside (a task list's "end task") ends nothing, as for the status
    // window: the window must stay for the next start to find.
    if (message == WM_CLOSE) return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace lmv::win32
