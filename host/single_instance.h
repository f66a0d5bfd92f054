#pragma once

#include "base/run_guard.h"
#include "main/remote_protocol.h"

#include <QCoro/QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLocalSocket;

namespace veltvpn::host {

// One running VeltVPN per user. The first start takes a lock file and then listens on a local socket
// in the user's private runtime directory (the socket open to its owner only); a later start finds the
// lock taken, hands its links to the running one over the socket and exits. The command line talks to
// the running one over the same socket, one request and one reply in the versioned message format. The lock comes first because two starts racing for the
// socket alone can both end up listening. A lock or socket left by a crashed run does not count.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `name` tells builds apart (a dev build and a release build run side by side).
    SingleInstance(QString directory, QString name);
    ~SingleInstance() override;

    // The user's private runtime directory.
    static QString defaultDirectory();
    // This build's instance name (a dev build and a release build run side by side).
    static QString defaultName();

    // True: this process is the one instance and now listens. False: another one runs.
    bool becomePrimary();
    // Hands the links (possibly none: the running one then only shows itself, unless `show` is false)
    // to the running instance.
    bool forward(const QStringList& links, bool show = true,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(800));

    QString socketPath() const { return _socketPath; }

    // Answers the command line's requests; until one is set they are refused.
    using CommandHandler = std::function<QCoro::Task<RemoteReply>(RemoteRequest)>;
    void setCommandHandler(CommandHandler handler) { _handler = std::move(handler); }

Q_SIGNALS:
    // Another start asked for attention; `links` are what it was given, unchecked.
    void contacted(const QStringList& links, bool show);
    // A command was answered and its caller has the answer.
    void answered(const RemoteRequest& request, bool ok);

private:
    void _accept();
    void _read(QLocalSocket* socket);
    QCoro::Task<> _serve(QPointer<QLocalSocket> socket, RemoteRequest request);
    void _reply(QLocalSocket* socket, const RemoteRequest& request, const RemoteReply& reply);

    QString _socketPath;
    QLockFile _lock;
    QLocalServer _server;
    CommandHandler _handler;
    Lifetime _lifetime;
};

// The arguments that look like links (a scheme and "://"); the deep-link handler decides about them.
QStringList linksIn(const QStringList& arguments);

}  // namespace veltvpn::host
