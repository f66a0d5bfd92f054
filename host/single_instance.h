#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <memory>

namespace veltvpn::host {

// One running VeltVPN per user. The first start takes a lock file and then listens on a local socket
// in the user's private runtime directory; a later start finds the lock taken, hands its links to the
// running one over the socket and exits. The lock comes first because two starts racing for the
// socket alone can both end up listening. A lock or socket left by a crashed run does not count.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // `name` tells builds apart (a dev build and a release build run side by side).
    SingleInstance(QString directory, QString name);
    ~SingleInstance() override;

    // The user's private runtime directory.
    static QString defaultDirectory();

    // True: this process is the one instance and now listens. False: another one runs.
    bool becomePrimary();
    // Hands the links (possibly none: the running one then only shows itself) to the running instance.
    bool forward(const QStringList& links, std::chrono::milliseconds timeout = std::chrono::milliseconds(800));

    QString socketPath() const { return _socketPath; }

Q_SIGNALS:
    // Another start asked for attention; `links` are what it was given, unchecked.
    void contacted(const QStringList& links);

private:
    void _accept();

    QString _socketPath;
    QLockFile _lock;
    QLocalServer _server;
};

// The arguments that look like links (a scheme and "://"); the deep-link handler decides about them.
QStringList linksIn(const QStringList& arguments);

}  // namespace veltvpn::host
