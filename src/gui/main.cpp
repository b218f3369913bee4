// Program entry of the monitor: the single-instance test, then the status window, the icon and
// the processing cycle on its own thread beside the message loop.
#include <QApplication>
#include <QMessageBox>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "gui/AppIcon.h"
#include "gui/InstanceChannel.h"
#include "gui/MonitorApplication.h"
#include "gui/TopLevelWindows.h"
#include "monitor/AppTexts.h"
#include "monitor/MonitorCommandLine.h"
#include "platform/instancelock.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    using namespace lmv;
    using namespace std::chrono_literals;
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
    const std::string folder = platform::ApplicationFolder();
    platform::InstanceLock folderLock;
    const bool otherWindow = gui::TopLevelWindowExists(kSingleInstanceTitle);
    const bool folderFree = folderLock.Acquire(folder);
    if (otherWindow || !folderFree) {
        // Busy: the usual warning. No lock possible at all: say so, and do not start.
        const std::string text =
            folderLock.Error().empty() ? kAlreadyRunningText : folderLock.Error();
        std::fprintf(stderr, "%s\n", text.c_str());
        QMessageBox::warning(nullptr, QString::fromUtf8(kAlreadyRunningCaption),
                             QString::fromStdString(text));
        // The monitor of this folder shows its window, wherever it was hidden.
        if (!folderFree && folderLock.Error().empty()) gui::InstanceChannel::AskToShow(folder);
        return 0;
    }

    gui::MonitorApplication monitor(title);
    gui::InstanceChannel channel;
    channel.Listen(folder, [&monitor] { monitor.Window().ShowAndRaise(); });
    monitor.Start();
    const int rc = QApplication::exec();

    // "Fechar" or "Sair": the cycle in hand gets a moment to finish its stage. A stage stuck
    // on a server that never answers does not hold the end: its job stays where it is, not
    // filed and not counted, and is met again at the next start.
    if (!monitor.Finish(1500ms)) {
        monitor.Tray().Icon().hide();
        std::fflush(nullptr);
        std::_Exit(rc);  // the worker still runs: no destructor may pull state from under it
    }
    return rc;
}
