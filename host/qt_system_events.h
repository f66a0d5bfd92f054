#pragma once

#include "base/listeners.h"
#include "platform/system_events.h"

#include <QObject>

namespace veltvpn::host {

// Wake from logind's PrepareForSleep(false) on the system bus, network changes from Qt's network
// information. Without a system bus or a network backend the matching events simply never come.
class QtSystemEvents final : public QObject, public SystemEvents {
    Q_OBJECT

public:
    QtSystemEvents();

    Registration onWake(std::function<void()> action) override { return _wake.add(std::move(action)); }
    Registration onNetworkChange(std::function<void()> action) override { return _network.add(std::move(action)); }

private Q_SLOTS:
    void _prepareForSleep(bool sleeping);

private:
    void _watchNetwork();

    Listeners<> _wake;
    Listeners<> _network;
};

}  // namespace veltvpn::host
