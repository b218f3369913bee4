// Program entry of the monitor: the single-instance test, then the status window, the icon and
// the processing cycle on the message loop.
#include <QApplication>
#include <QMessageBox>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "gui/AppIcon.h"
#include "gui/QtMonitorView.h"
#include "gui/StatusWindow.h"
#include "gui/TopLevelWindows.h"
#include "gui/TrayIcon.h"
#include "monitor/MonitorCommandLine.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/instancelock.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    using namespace lmv;
    std::signal(SIGPIPE, SIG_IGN);  // a peer that hangs up must never end the monitor

    // Settled before the toolkit starts: "--version" needs no desktop.
    if (auto end = ApplyMonitorCommandLine({argv + 1, argv + argc}, std::cout, std::cerr))
        return *end;

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // closing the window only hides it
    const std::string title = ApplicationTitle();
    QApplication::setApplicationName(QString::fromStdString(title));
    QApplication::setWindowIcon(gui::AppIcon());

    // Two monitors on one folder would send every e-mail twice and race on the job files:
    // besides the window title, the application folder itself is locked.
    platform::InstanceLock folderLock;
    if (gui::TopLevelWindowExists(kSingleInstanceTitle) ||
        !folderLock.Acquire(platform::ApplicationFolder())) {
        std::fprintf(stderr, "%s\n", kAlreadyRunningText);
        QMessageBox::warning(nullptr, QString::fromUtf8(kAlreadyRunningCaption),
                             QString::fromUtf8(kAlreadyRunningText));
        return 0;
    }

    gui::StatusWindow window;
    gui::QtMonitorView view(window);
    TFrmPrincipal form(view);
    view.OnTick([&form] { form.TimerProcessaTimer(); });
    QObject::connect(window.BitBtn1, &QPushButton::clicked, [&form] { form.BitBtn1Click(); });
    QObject::connect(window.BitBtn2, &QPushButton::clicked, [&form] { form.BitBtn2Click(); });
    gui::TrayIcon tray(window, QString::fromStdString(title), [&form] { form.Sair1Click(); });

    form.FormCreate();
    window.CenterOnScreen();
    window.show();
    const int rc = QApplication::exec();
    form.FormDestroy();
    return rc;
}
