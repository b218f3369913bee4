/*
 * Builds the monitor's front end and wires the timer, both buttons and the icon's "Sair" to the
 * form; Start runs before the message loop and Finish after it.
 */
#include "gui/MonitorApplication.h"

#include <QSystemTrayIcon>

#include "platform/paths.h"

namespace lmv::gui {

// Members start in declaration order (window, view, form, tray), so each already exists when the
// next is handed it; reordering the fields breaks this.
MonitorApplication::MonitorApplication(const std::string& title, std::chrono::milliseconds interval)
    : view_(window_, interval),
      form_(view_),
      tray_(window_, QString::fromStdString(title), [this] { form_.Sair1Click(); }) {
    view_.OnTick([this] { form_.TimerProcessaTimer(); });
    QObject::connect(window_.BitBtn1, &QPushButton::clicked, [this] { form_.BitBtn1Click(); });
    QObject::connect(window_.BitBtn2, &QPushButton::clicked, [this] { form_.BitBtn2Click(); });
    // Hidden only while an icon can bring the window back.
    window_.SetCanHide([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    window_.SetApplicationFolder(QString::fromStdString(platform::ApplicationFolder()));
}

void MonitorApplication::Start() {
    form_.FormCreate();
    window_.CenterOnScreen();
    window_.show();
    view_.StartCycles();
}

bool MonitorApplication::Finish(std::chrono::milliseconds bound) {
    if (!view_.StopCycles(bound)) return false;
    form_.FormDestroy();
    return true;
}

}  // namespace lmv::gui
