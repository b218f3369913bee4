#include "win32/TrayIcon.h"

#include <algorithm>

#include "win32/StatusWindow.h"
#include "win32/WindowMessages.h"

namespace lmv::win32 {

TrayIcon::TrayIcon(StatusWindow& window, const std::wstring& tip, std::function<void()> onSair)
    : window_(window) {
    menu_ = CreatePopupMenu();
    AppendMenuW(menu_, MF_STRING, kCmdMaximizar, L"&Maximizar Monitor Velos");
    AppendMenuW(menu_, MF_STRING, kCmdMinimizar, L"&Minimizar Monitor Velos");
    AppendMenuW(menu_, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu_, MF_STRING, kCmdSair, L"Sair");

    window_.OnCommand(kCmdMaximizar, [this] { MaximizarMonitor1Click(); });
    window_.OnCommand(kCmdMinimizar, [this] { MinimizarMonitor1Click(); });
    window_.OnCommand(kCmdSair, std::move(onSair));
    window_.OnTrayCallback([this](UINT mouseMessage) { OnCallback(mouseMessage); });
    // A shell that starts again (after a crash of its own) forgets every icon: add it anew.
    window_.OnMessage(RegisterWindowMessageW(L"TaskbarCreated"), [this] { Add(); });

    icon_ = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON),
                                          GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    data_.cbSize = sizeof data_;
    data_.hWnd = window_.Handle();
    data_.uID = 0;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kTrayCallbackMessage;
    data_.hIcon = icon_ ? icon_ : LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    const std::size_t room = std::size(data_.szTip) - 1;  // 127 and the terminating zero
    std::copy_n(tip.begin(), std::min(tip.size(), room), data_.szTip);
    Add();
}

TrayIcon::~TrayIcon() {
    Remove();
    window_.OnCommand(kCmdMaximizar, nullptr);
    window_.OnCommand(kCmdMinimizar, nullptr);
    window_.OnCommand(kCmdSair, nullptr);
    window_.OnTrayCallback(nullptr);
    if (menu_) DestroyMenu(menu_);
    if (icon_) DestroyIcon(icon_);
}

void TrayIcon::Add() {
    added_ = Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
}

void TrayIcon::Remove() {
    if (added_) Shell_NotifyIconW(NIM_DELETE, &data_);
    added_ = false;
}

void TrayIcon::OnCallback(UINT mouseMessage) {
    switch (mouseMessage) {
        case WM_LBUTTONUP:      // a single click shows the window, as on every other desktop
        case WM_LBUTTONDBLCLK:  // and the double click the shell has always offered
            MaximizarMonitor1Click();
            break;
        case WM_RBUTTONDOWN: {
            // Foreground first, or the menu would not close when the user clicks elsewhere.
            SetForegroundWindow(window_.Handle());
            POINT at{0, 0};
            GetCursorPos(&at);
            // The chosen item arrives as WM_COMMAND to the window.
            TrackPopupMenu(menu_, TPM_RIGHTBUTTON, at.x, at.y, 0, window_.Handle(), nullptr);
            PostMessageW(window_.Handle(), WM_NULL, 0, 0);
            break;
        }
        default:
            break;
    }
}

void TrayIcon::MaximizarMonitor1Click() {
    window_.ShowAndRaise();
}

void TrayIcon::MinimizarMonitor1Click() {
    SendMessageW(window_.Handle(), WM_CLOSE, 0, 0);
}

}  // namespace lmv::win32
