// How a second start reaches the monitor already running on the same application folder: the
// running monitor listens on a local socket named after its folder, in the user's own runtime
// folder, and brings its window forward when asked. Only processes of the same user are heard.
#pragma once

#include <QLocalServer>
#include <QString>
#include <chrono>
#include <functional>
#include <string>

namespace lmv::gui {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    InstanceChannel() = default;

    // The socket's path for an application folder.
    static QString SocketPath(const std::string& applicationFolder);

    // Listens for the folder (the caller holds the folder's instance lock, so a socket left at
    // the path is stale and replaced); `onShow` runs on every request. False when it cannot.
    bool Listen(const std::string& applicationFolder, std::function<void()> onShow);

    // Asks the monitor of the folder to show its window; false when none answered in time.
    static bool AskToShow(const std::string& applicationFolder,
                          std::chrono::milliseconds bound = std::chrono::milliseconds(1000));

private:
    QLocalServer server_;
    std::function<void()> onShow_;
};

}  // namespace lmv::gui
