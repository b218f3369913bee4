// The monitor's front end put together: the status window, the Qt view with the processing
// timer's thread, the main object and the notification-area icon, wired to one another. The
// program entry and the tests build the same thing through it.
#pragma once

#include <chrono>
#include <string>

#include "gui/QtMonitorView.h"
#include "gui/StatusWindow.h"
#include "gui/TrayIcon.h"
#include "monitor/TFrmPrincipal.h"

namespace lmv::gui {

class MonitorApplication {
public:
    // `title` is the icon's tip; `interval` the processing timer's.
    explicit MonitorApplication(const std::string& title, std::chrono::milliseconds interval =
                                                              std::chrono::milliseconds(2000));

    StatusWindow& Window() { return window_; }
    QtMonitorView& View() { return view_; }
    TFrmPrincipal& Form() { return form_; }
    TrayIcon& Tray() { return tray_; }

    // Form created (timer armed), window centred and shown, the timer's thread started.
    void Start();
    // After the message loop: ends the timer's thread. True when the cycle in hand finished
    // within `bound` (the form is then destroyed); false when it is still busy (a stage stuck
    // on a silent server): the caller must then leave at once, without running destructors.
    bool Finish(std::chrono::milliseconds bound);

private:
    StatusWindow window_;
    QtMonitorView view_;
    TFrmPrincipal form_;
    TrayIcon tray_;
};

}  // namespace lmv::gui
