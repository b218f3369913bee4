// The notification-area icon with its menu: show, hide, and the way out. The icon's messages
// reach the status window, whose window procedure hands them here.
#pragma once

#include <windows.h>
// The shell's declarations need windows.h first.
#include <shellapi.h>

#include <functional>
#include <string>

namespace lmv::win32 {

class StatusWindow;

class TrayIcon {
public:
    // Adds the icon (tip: `tip`, cut to the 127 characters the field holds). `onSair` is what
    // "Sair" does (the main object's end request).
    TrayIcon(StatusWindow& window, const std::wstring& tip, std::function<void()> onSair);
    // Removes the icon.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    HMENU PopupMenu1() const { return menu_; }
    // Whether the notification area holds the icon (it can then bring the window back).
    bool Added() const { return added_; }
    const NOTIFYICONDATAW& TrayIconData() const { return data_; }
    // Takes the icon off the notification area at once (an end that cannot wait).
    void Remove();

    void MaximizarMonitor1Click();
    void MinimizarMonitor1Click();

private:
    void Add();
    // The icon's callback: the mouse message the shell passed.
    void OnCallback(UINT mouseMessage);

    StatusWindow& window_;
    HMENU menu_ = nullptr;
    NOTIFYICONDATAW data_{};
    HICON icon_ = nullptr;
    bool added_ = false;
};

}  // namespace lmv::win32
