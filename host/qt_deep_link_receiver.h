#pragma once

#include "base/listeners.h"
#include "platform/deep_link_receiver.h"

#include <QList>
#include <QObject>

namespace veltvpn::host {

// Links from the command line (Linux desktop entries pass the link as an argument), from later starts
// (forwarded by SingleInstance) and from the system's URL-open event (macOS). Links that come while
// nobody listens yet wait for the first listener.
class QtDeepLinkReceiver final : public QObject, public DeepLinkReceiver {
    Q_OBJECT
public:
    explicit QtDeepLinkReceiver(QStringList launchLinks);

    QCoro::Task<std::optional<QUrl>> initialLink() override;
    Registration onLink(std::function<void(const QUrl&)> listener) override;

    void receive(const QUrl& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QUrl> _initial;
    QList<QUrl> _pending;
    Listeners<QUrl> _listeners;
};

}  // namespace veltvpn::host
