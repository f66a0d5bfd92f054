/*
 * Keeps one running app per user with a lock file plus a local socket server, and serves the
 * one-line requests that later starts and the command line send to it. becomePrimary takes the
 * lock first and only then listens; a start that loses the lock calls forward instead. Incoming
 * connections flow through _accept into _read, which parses a single line. An "open" is answered
 * at once and emitted as contacted. Any other command goes through the coroutine _serve to the
 * handler set by setCommandHandler. _reply writes the encoded reply, closes the connection and
 * emits answered once the peer has disconnected.
 */
#include "single_instance.h"

#include "base/detached_task.h"
#include "build_constants.h"
#include "instance_channel.h"

#include <QDir>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>

namespace veltvpn::host {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "veltvpn.instance")

}  // namespace

// The socket and the lock sit side by side in the same directory, as name.sock and name.lock.
SingleInstance::SingleInstance(QString directory, QString name)
    : _socketPath(QDir(directory).filePath(name + QStringLiteral(".sock"))),
      _lock(QDir(directory).filePath(name + QStringLiteral(".lock"))) {
    // Only a lock whose process is gone is stale, however long a run holds it.
    _lock.setStaleLockTime(0);
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
}

// Closing the server first stops new connections; the lock is released only if this process
// actually took it in becomePrimary.
SingleInstance::~SingleInstance() {
    _server.close();
    if (_lock.isLocked()) _lock.unlock();
}

QString SingleInstance::defaultDirectory() {
    // When the platform reports no runtime location, the temporary directory is used instead;
    // mkpath makes sure the lock and socket can be created there.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    QDir().mkpath(dir);
    return dir;
}

QString SingleInstance::defaultName() { return QString::fromUtf8(build::keychainService).toLower(); }

bool SingleInstance::becomePrimary() {
    // tryLock(0) does not wait. LockFailedError means a live process holds the lock, so this start
    // is not primary. Any other error ends in the fallback below.
    if (!_lock.tryLock(0)) {
        if (_lock.error() == QLockFile::LockFailedError) return false;
        // An unwritable directory: run without single-instance rather than not at all.
        qCWarning(lcInstance) << "cannot take the instance lock, running without it:" << _lock.error();
        return true;
    }
    // A socket file left by a crashed run would make listen fail.
    QLocalServer::removeServer(_socketPath);
    // UserAccessOption restricts the socket to its owner, so other users cannot send requests.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is logged but not fatal: this process still holds the lock and stays
    // primary, and later starts fall back to forwarding into nothing.
    if (!_server.listen(_socketPath))
        qCWarning(lcInstance) << "links from later starts will not arrive:" << _server.errorString();
    return true;
}

bool SingleInstance::forward(const QStringList& links, bool show, std::chrono::milliseconds timeout) {
    RemoteRequest request{.command = QStringLiteral("open"), .links = links, .show = show};
    // The running one may have the lock but not be listening yet.
    const InstanceAnswer answer = askInstance(_socketPath, request, timeout, timeout);
    if (answer.kind == InstanceAnswer::Kind::noInstance) {
        qCWarning(lcInstance) << "VeltVPN is already running but does not answer";
    }
    // Success needs an actual reply that is ok; a silent or foreign-version instance also gives
    // false, but only a missing one is logged here.
    return answer.kind == InstanceAnswer::Kind::reply && answer.reply.ok;
}

void SingleInstance::_accept() {
    // One newConnection signal can stand for several pending sockets, so the loop drains them all.
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        // Each socket is deleted once its peer disconnects, which _reply brings about after
        // writing.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
    }
}

void SingleInstance::_read(QLocalSocket* socket) {
    // One request per connection: a line, read once.
    if (socket->property("veltvpnRequest").toBool()) return;
    // The method waits until a full line has arrived. A peer that sends more than
    // maxRemoteLineBytes without a newline is cut off, which bounds the memory a single connection
    // can hold.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRemoteLineBytes) socket->abort();
        return;
    }
    // The flag is set before parsing, so readyRead signals that arrive later on this connection
    // are ignored even while the handler is still running.
    socket->setProperty("veltvpnRequest", true);
    const ParsedRequest parsed = parseRequest(socket->readLine(maxRemoteLineBytes + 1));
    if (!parsed.request) {
        // An unparsable line is answered with the parser's refusal and an empty request.
        _reply(socket, {}, parsed.refusal);
        return;
    }
    const RemoteRequest& request = *parsed.request;
    // Open requests need no handler, so links from a second start are accepted even before startup
    // finishes.
    if (request.command == QLatin1String("open")) {
        _reply(socket, request, RemoteReply::done());
        Q_EMIT contacted(request.links, request.show);
        return;
    }
    if (!_handler) {
        _reply(socket, request, RemoteReply::refused(QStringLiteral("VeltVPN is still starting")));
        return;
    }
    // The command runs as a detached coroutine, so _read returns at once. _serve takes the socket
    // as a QPointer so it can tell if the peer has gone before the reply is ready.
    startDetached(_serve(socket, request), "command from the command line");
}

QCoro::Task<> SingleInstance::_serve(QPointer<QLocalSocket> socket, RemoteRequest request) {
    // The token is taken before the await, so the stale check afterwards covers everything that
    // happened while the handler ran.
    const RunToken run = _lifetime.token();
    const RemoteReply reply = co_await _handler(request);
    if (run.stale()) co_return;
    // The caller gave up meanwhile.
    if (!socket) co_return;
    _reply(socket, request, reply);
}

void SingleInstance::_reply(QLocalSocket* socket, const RemoteRequest& request, const RemoteReply& reply) {
    // Told once the caller has the whole answer: quitting before that would cut it off.
    connect(socket, &QLocalSocket::disconnected, this,
            [this, request, ok = reply.ok] { Q_EMIT answered(request, ok); }, Qt::SingleShotConnection);
    socket->write(encodeReply(reply));
    // disconnectFromServer waits for pending bytes to be written before it closes, so the reply is
    // not cut off.
    socket->disconnectFromServer();
}

// argv[0] is skipped. An argument counts only if it is a valid URL in strict mode, has a scheme
// and contains "://": "--hidden" and "mailto:x" are both left out, the latter because it lacks
// "://".
QStringList linksIn(const QStringList& arguments) {
    QStringList links;
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && argument.contains(QStringLiteral("://"))) links << argument;
    }
    return links;
}

}  // namespace veltvpn::host
