#pragma once

#include "base/run_guard.h"
#include "base/timers.h"
#include "services/tunnel/platform_vpn.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace veltvpn::test {

// Plays the desktop engine on virtual time, with its timings: a start reports connecting, ends a core
// still running or still stopping first, then reports connected after the 900 ms alive wait (or the
// error it is told to fail with); a stop takes `stopTakes` to end the core, then reports disconnected
// unless a newer start or stop came meanwhile. Counts the cores alive, so two at once show.
class FakeVpnDelegate final : public PlatformVpnDelegate {
public:
    explicit FakeVpnDelegate(Timers& timers) : _timers(timers) {}

    VpnStatusStream& statusStream() override { return _statuses.stream(); }
    QCoro::Task<> start(std::string config, CoreOptions options) override;
    QCoro::Task<> stop() override;
    QCoro::Task<std::optional<QString>> install() override;
    void dispose() override;

    // The running core dies now: with an error text, or cleanly ("": exit code 0).
    void crash(const QString& error);

    std::vector<std::string> starts;         // the configuration of each start
    std::vector<CoreOptions> startOptions;  // and its options
    int stops = 0;
    bool running = false;  // the core of the latest successful start is up
    // Which start (index into `starts`) the running core came from; -1 when none runs.
    int runningStart = -1;
    int cores = 0;      // alive now, a core being stopped included
    int mostCores = 0;  // the most ever alive at once

    // The next starts report this error at once, as a refused prompt or a missing core does.
    std::optional<QString> failStartsWith;
    // The next starts' cores exit with code 1 this long after they started (within the alive wait).
    std::optional<Millis> coresExitAfter;
    // How long a core takes to end once asked (SIGTERM ignored: up to 3 s + 2 s).
    Millis stopTakes{0};
    // Told of every start as it begins.
    std::function<void()> onStart;
    // Install steps asked for; the next ones fail with this text when set.
    int installs = 0;
    std::optional<QString> failInstallsWith;
    std::function<void()> onInstall;

private:
    struct Core;
    void _emit(VpnStatus status);
    QCoro::Task<> _end(std::shared_ptr<Core> core);
    QCoro::Task<> _exitLater(std::shared_ptr<Core> core, Millis after);

    Timers& _timers;
    VpnStatusBroadcaster _statuses;
    VpnStatus _status = disconnectedStatus;
    std::shared_ptr<Core> _current;
    int _ending = 0;
    Lifetime _runs;
};

}  // namespace veltvpn::test
