#include "qt_system_events.h"

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcSystemEvents, "veltvpn.host.events")

namespace veltvpn::host {

QtSystemEvents::QtSystemEvents() {
    QDBusConnection bus = QDBusConnection::systemBus();
    const bool watching = bus.isConnected() &&
                          bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                      this, SLOT(_prepareForSleep(bool)));
    if (!watching) qCDebug(lcSystemEvents) << "no system bus: wake from sleep is not noticed";
    _watchNetwork();
}

void QtSystemEvents::_prepareForSleep(bool sleeping) {
    if (!sleeping) _wake.notify();
}

void QtSystemEvents::_watchNetwork() {
    if (!QNetworkInformation::loadDefaultBackend()) {
        qCDebug(lcSystemEvents) << "no network information backend: network changes are not noticed";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this] { _network.notify(); });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this] { _network.notify(); });
}

}  // namespace veltvpn::host
