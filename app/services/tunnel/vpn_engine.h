#pragma once

#include "base/run_guard.h"
#include "services/tunnel/platform_vpn.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

namespace veltvpn {

// The tunnel engine as the rest of the application holds it: forwards to the platform's delegate
// and re-broadcasts its statuses unchanged, in the order received. Every start, stop and reload is
// a run of its own: a newer one overtakes an older one that is still waiting.
class VpnEngine {
public:
    // With the delegate of the running platform.
    VpnEngine();
    explicit VpnEngine(std::unique_ptr<PlatformVpnDelegate> delegate);
    ~VpnEngine();
    VpnEngine(const VpnEngine&) = delete;
    VpnEngine& operator=(const VpnEngine&) = delete;

    // No replay: a listener sees only statuses emitted after it subscribed.
    VpnStatusStream& statusStream() { return _statuses.stream(); }
    // The last status the delegate emitted.
    const VpnStatus& status() const { return _status; }
    // Changes with every start, stop and reload: a verification compares it to know that the core it
    // checked is still the one running.
    quint64 coreRun() const { return _runs.generation(); }
    // What the control API of the running core asks of every request.
    QString controlSecret() const { return _delegate ? _delegate->controlSecret() : QString(); }

    // Always true on the desktop: no system permission step precedes a start.
    QCoro::Task<bool> prepare();
    // `config` is the core configuration, already adjusted for the chosen location; `options` the user's
    // choices the core needs to know (the kill switch's firewall block itself is the controller's). True
    // when the core this call started runs and no newer start, stop or reload came since.
    QCoro::Task<bool> start(std::string config, CoreOptions options = {});
    QCoro::Task<> stop();
    // The delegate's install step, before a start that needs what it installs (the kill switch's helper).
    QCoro::Task<std::optional<QString>> install();
    // Stop, then start with `config` once the stop has completed, unless a newer run began meanwhile.
    // True as for `start`.
    QCoro::Task<bool> reloadConfig(std::string config, CoreOptions options = {});
    // Ends the core at once; afterwards nothing is emitted.
    void dispose();

private:
    bool _cameUp(const RunToken& run) const;

    VpnStatusBroadcaster _statuses;
    std::unique_ptr<PlatformVpnDelegate> _delegate;
    Registration _delegateStatuses;
    VpnStatus _status = disconnectedStatus;
    Lifetime _runs;
};

}  // namespace veltvpn
