/*
 * Feeds wake and network-change listeners from the system bus and from Qt's network information.
 * Each source is set up only when its first listener registers, and its notifications go to every
 * listener added so far.
 */
#include "qt_system_events.h"

#include <QDBusConnection>
#include <QLoggingCategory>
#include <QNetworkInformation>

#include <utility>

Q_LOGGING_CATEGORY(lcSystemEvents, "veltvpn.host.events")

namespace veltvpn::host {

Registration QtSystemEvents::onWake(std::function<void()> action) {
    // exchange returns the old flag, so the watch is set up once, on the first registration, even
    // if setting it up fails. Later calls only add listeners.
    if (!std::exchange(_watchingWake, true)) _watchWake();
    return _wake.add(std::move(action));
}

Registration QtSystemEvents::onNetworkChange(std::function<void()> action) {
    if (!std::exchange(_watchingNetwork, true)) _watchNetwork();
    return _network.add(std::move(action));
}

void QtSystemEvents::_watchWake() {
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a bus connection, or if connecting to the signal fails, nothing is watched and no
    // wake is ever reported.
    const bool watching = bus.isConnected() &&
                          bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                      this, SLOT(_prepareForSleep(bool)));
    if (!watching) qCDebug(lcSystemEvents) << "no system bus: wake from sleep is not noticed";
}

void QtSystemEvents::_prepareForSleep(bool sleeping) {
    // Only PrepareForSleep(false) counts as a wake; PrepareForSleep(true) is ignored.
    if (!sleeping) _wake.notify();
}

void QtSystemEvents::_watchNetwork() {
    // Where loadDefaultBackend fails, network listeners are never called.
    if (!QNetworkInformation::loadDefaultBackend()) {
        qCDebug(lcSystemEvents) << "no network information backend: network changes are not noticed";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    // Reachability and transport medium changes both notify, so a switch from one medium to
    // another with reachability unchanged still counts as a network change.
    connect(information, &QNetworkInformation::reachabilityChanged, this, [this] { _network.notify(); });
    connect(information, &QNetworkInformation::transportMediumChanged, this, [this] { _network.notify(); });
}

}  // namespace veltvpn::host
