#pragma once

#include "base/listeners.h"
#include "platform/system_events.h"

#include <QObject>

namespace veltvpn::host {

// Wake from logind's PrepareForSleep(false) on the system bus, network changes from Qt's network
// information. Without a system bus or a network backend the matching events simply never come.
// Both are watched from the first listener on: the bus connection and the network backend's plugins
// are no part of the first window.
class QtSystemEvents final : public QObject, public SystemEvents {
    Q_OBJECT

public:
    Registration onWake(std::function<void()> action) override;
    Registration onNetworkChange(std::function<void()> action) override;

private Q_SLOTS:
    void _prepareForSleep(bool sleeping);

private:
    void _watchWake();
    void _watchNetwork();

    Listeners<> _wake;
    Listeners<> _network;
    bool _watchingWake = false;
    bool _watchingNetwork = false;
};

}  // namespace veltvpn::host
