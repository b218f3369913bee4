// The monitor's front end put together: the status window, the view with the processing
// timer's thread, the main object, the notification-area icon and the application window,
// wired to one another. The program entry and the tests build the same thing through it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "monitor/TFrmPrincipal.h"
#include "win32/InstanceWindow.h"
#include "win32/StatusWindow.h"
#include "win32/TrayIcon.h"
#include "win32/Win32MonitorView.h"

namespace lmv::win32 {

class MonitorApplication {
public:
    // `title` is the icon's tip; `instanceTitle` the application window's title, which a
    // second start looks for (empty: no application window); `interval` the timer's.
    MonitorApplication(const std::string& title, const std::string& instanceTitle,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(2000));

    StatusWindow& Window() { return window_; }
    Win32MonitorView& View() { return view_; }
    TFrmPrincipal& Form() { return form_; }
    TrayIcon& Tray() { return tray_; }
    HWND ApplicationWindow() const { return instance_ ? instance_->Handle() : nullptr; }

    // Form created (timer armed), window centred and shown, the timer's thread started.
    void Start();
    // After the message loop: ends the timer's thread. True when the cycle in hand finished
    // within `bound` (the form is then destroyed); false when it is still busy (a stage stuck
    // on a silent server): the caller must then leave at once, without running destructors.
    bool Finish(std::chrono::milliseconds bound);

private:
    StatusWindow window_;
    Win32MonitorView view_;
    TFrmPrincipal form_;
    TrayIcon tray_;
    std::unique_ptr<InstanceWindow> instance_;
};

}  // namespace lmv::win32
