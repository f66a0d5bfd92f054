#pragma once

#include "base/run_guard.h"
#include "base/timers.h"
#include "services/tunnel/platform_vpn.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace veltvpn::test {

// Plays the desktop engine on virtual time: a start reports connecting, then connected after the
// 900 ms alive wait (or the error it is told to fail with); a stop reports disconnected. Records
// every start and stop; `crash` reports a core that died by itself.
class FakeVpnDelegate final : public PlatformVpnDelegate {
public:
    explicit FakeVpnDelegate(Timers& timers) : _timers(timers) {}

    VpnStatusStream& statusStream() override { return _statuses.stream(); }
    QCoro::Task<> start(std::string config) override;
    QCoro::Task<> stop() override;
    void dispose() override;

    void crash(const QString& error);

    std::vector<std::string> starts;  // the configuration of each start
    int stops = 0;
    bool running = false;
    // The next starts fail with this text instead of connecting.
    std::optional<QString> failStartsWith;

private:
    void _emit(VpnStatus status);

    Timers& _timers;
    VpnStatusBroadcaster _statuses;
    VpnStatus _status = disconnectedStatus;
    Lifetime _runs;
};

}  // namespace veltvpn::test
