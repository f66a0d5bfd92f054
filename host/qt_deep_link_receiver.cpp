#include "qt_deep_link_receiver.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

namespace veltvpn::host {

QtDeepLinkReceiver::QtDeepLinkReceiver(QStringList launchLinks) {
    // The first is the launching link; any others follow as later links.
    if (!launchLinks.isEmpty()) _initial = QUrl(launchLinks.takeFirst());
    for (const QString& link : launchLinks) _pending.append(QUrl(link));
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

QCoro::Task<std::optional<QUrl>> QtDeepLinkReceiver::initialLink() { co_return std::exchange(_initial, std::nullopt); }

Registration QtDeepLinkReceiver::onLink(std::function<void(const QUrl&)> listener) {
    auto registration = _listeners.add(listener);
    for (const QUrl& link : std::exchange(_pending, {})) listener(link);
    return registration;
}

void QtDeepLinkReceiver::receive(const QUrl& link) {
    if (_listeners.empty()) {
        _pending.append(link);
        return;
    }
    _listeners.notify(link);
}

bool QtDeepLinkReceiver::eventFilter(QObject* watched, QEvent* event) {
    // macOS hands a link of a declared scheme to the running application as a file-open event.
    if (event->type() == QEvent::FileOpen) {
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        if (url.isValid() && !url.isLocalFile()) {
            receive(url);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace veltvpn::host
