#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

namespace veltvpn::host {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "veltvpn.instance")

// Links are short; anything longer than this from the socket is not ours.
constexpr qint64 maxMessageBytes = 8192;

}  // namespace

SingleInstance::SingleInstance(QString directory, QString name)
    : _socketPath(QDir(directory).filePath(name + QStringLiteral(".sock"))),
      _lock(QDir(directory).filePath(name + QStringLiteral(".lock"))) {
    // Only a lock whose process is gone is stale, however long a run holds it.
    _lock.setStaleLockTime(0);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
}

SingleInstance::~SingleInstance() {
    _server.close();
    if (_lock.isLocked()) _lock.unlock();
}

QString SingleInstance::defaultDirectory() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
}

bool SingleInstance::becomePrimary() {
    if (!_lock.tryLock(0)) {
        if (_lock.error() == QLockFile::LockFailedError) return false;
        // An unwritable directory: run without single-instance rather than not at all.
        qCWarning(lcInstance) << "cannot take the instance lock, running without it:" << _lock.error();
        return true;
    }
    // A socket file left by a crashed run would make listen fail.
    QLocalServer::removeServer(_socketPath);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(_socketPath))
        qCWarning(lcInstance) << "links from later starts will not arrive:" << _server.errorString();
    return true;
}

bool SingleInstance::forward(const QStringList& links, std::chrono::milliseconds timeout) {
    const QDeadlineTimer deadline(timeout);
    QLocalSocket socket;
    // The running one may have the lock but not be listening yet.
    while (true) {
        socket.connectToServer(_socketPath);
        if (socket.waitForConnected(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) {
            qCWarning(lcInstance) << "VeltVPN is already running but does not answer";
            return false;
        }
        QThread::msleep(50);
    }
    QByteArray message;
    for (const QString& link : links) message += link.toUtf8() + '\n';
    message += '\n';  // the end of the message
    socket.write(message);
    const bool written = socket.waitForBytesWritten(std::max<qint64>(1, deadline.remainingTime()));
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(100);
    return written;
}

void SingleInstance::_accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > maxMessageBytes) {
                socket->abort();
                return;
            }
            // The message ends with an empty line.
            const QByteArray data = socket->peek(maxMessageBytes);
            if (!data.endsWith("\n\n") && data != "\n") return;
            socket->readAll();
            QStringList links;
            for (const QByteArray& line : data.split('\n'))
                if (!line.isEmpty()) links << QString::fromUtf8(line);
            socket->disconnectFromServer();
            Q_EMIT contacted(links);
        });
    }
}

QStringList linksIn(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && argument.contains(QStringLiteral("://"))) links << argument;
    }
    return links;
}

}  // namespace veltvpn::host
