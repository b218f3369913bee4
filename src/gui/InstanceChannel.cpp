/*
 * Connects program starts through a local socket named after the application folder, so a later
 * start can ask the running one to show itself. `Listen` replaces any leftover socket file,
 * accepts only peers of the same user, and calls `onShow_` when a connection delivers exactly the
 * request bytes. `AskToShow` connects, writes those bytes and waits a bounded time for each step.
 */
#include "gui/InstanceChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace lmv::gui {
namespace {

constexpr char kShowRequest[] = "show\n";

// True when the peer of a connected local socket runs as this user.
bool SameUser(const QLocalSocket& socket) {
    // `SO_PEERCRED` reports the credentials of the process at the other end of the connection.
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == geteuid();
}

}  // namespace

QString InstanceChannel::SocketPath(const std::string& applicationFolder) {
    // The user's runtime folder is private to the user (mode 0700); a digest keeps the name
    // short whatever the folder's length.
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(applicationFolder),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(24);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(
        QStringLiteral("lumetraMonitorVelos-%1.sock").arg(QString::fromLatin1(digest)));
}

bool InstanceChannel::Listen(const std::string& applicationFolder, std::function<void()> onShow) {
    onShow_ = std::move(onShow);
    const QString path = SocketPath(applicationFolder);
    // A socket file left by an earlier process would make `listen` fail, so it is removed first.
    QLocalServer::removeServer(path);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(path)) return false;
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all of them are drained.
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            if (!SameUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // A caller that never writes is dropped after a second.
            QTimer::singleShot(1000, socket, [socket] { socket->abort(); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Nothing is read until all five request bytes have arrived. Any other five bytes
                // mean no show, and the connection is closed either way.
                if (socket->bytesAvailable() < qint64(sizeof kShowRequest - 1)) return;
                const bool show = socket->read(sizeof kShowRequest - 1) == kShowRequest;
                socket->disconnectFromServer();
                if (show && onShow_) onShow_();
            });
        }
    });
    return true;
}

bool InstanceChannel::AskToShow(const std::string& applicationFolder,
                                std::chrono::milliseconds bound) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath(applicationFolder));
    // The bound applies separately to connecting and to writing, so a call can take up to twice
    // the bound. The call returns false when no instance is listening.
    if (!socket.waitForConnected(int(bound.count()))) return false;
    socket.write(kShowRequest, sizeof kShowRequest - 1);
    const bool sent = socket.waitForBytesWritten(int(bound.count()));
    socket.disconnectFromServer();
    return sent;
}

}  // namespace lmv::gui
