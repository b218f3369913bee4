/*
 * Builds the monitor's front end and wires its parts together: the tray's exit item, the timer's
 * ticks and both buttons call into the main object, and a second start's request raises the status
 * window. Start runs once everything is built, and Finish runs after the message loop.
 */
#include "win32/MonitorApplication.h"

#include "platform/paths.h"
#include "win32/WideText.h"
#include "win32/WindowMessages.h"

namespace lmv::win32 {

// Members are built in declared order (window, view, form, tray), so each one passed here already
// exists.
MonitorApplication::MonitorApplication(const std::string& title, const std::string& instanceTitle,
                                       std::chrono::milliseconds interval)
    : view_(window_, interval),
      form_(view_),
      tray_(window_, Widen(title), [this] { form_.Sair1Click(); }) {
    view_.OnTick([this] { form_.TimerProcessaTimer(); });
    window_.OnCommand(kCmdReiniciar, [this] { form_.BitBtn1Click(); });
    window_.OnCommand(kCmdFechar, [this] { form_.BitBtn2Click(); });
    // Hidden only while the icon can bring the window back.
    window_.SetCanHide([this] { return tray_.Added(); });
    window_.SetApplicationFolder(Widen(platform::ApplicationFolder()));
    if (!instanceTitle.empty())
        instance_ = std::make_unique<InstanceWindow>(Widen(instanceTitle),
                                                     [this] { window_.ShowAndRaise(); });
}

void MonitorApplication::Start() {
    form_.FormCreate();
    window_.CenterOnScreen();
    window_.ShowAndRaise();
    view_.StartCycles();
}

bool MonitorApplication::Finish(std::chrono::milliseconds bound) {
    // A cycle still busy leaves the form undestroyed.
    if (!view_.StopCycles(bound)) return false;
    form_.FormDestroy();
    return true;
}

}  // namespace lmv::win32
