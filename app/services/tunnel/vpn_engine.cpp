/*
 * Runs the tunnel through a platform delegate: start, stop, reload and install are forwarded to
 * it. The delegate's statuses are mirrored into the engine's own broadcast, and the latest one is
 * kept. Each start, reload or stop takes a new run token, so an older call still waiting answers
 * false. The destructor calls dispose, which ends everything once.
 */
#include "services/tunnel/vpn_engine.h"

#include "services/tunnel/platform_io.h"

namespace veltvpn {

VpnEngine::VpnEngine() : VpnEngine(createPlatformDelegate()) {}

VpnEngine::VpnEngine(std::unique_ptr<PlatformVpnDelegate> delegate) : _delegate(std::move(delegate)) {
    // `_status` is set before the status is re-broadcast, so the engine's listeners already see it
    // as current.
    _delegateStatuses = _delegate->statusStream().listen([this](const VpnStatus& status) {
        _status = status;
        _statuses.add(status);
    });
}

VpnEngine::~VpnEngine() {
    dispose();
}

QCoro::Task<bool> VpnEngine::prepare() { co_return true; }

QCoro::Task<bool> VpnEngine::start(std::string config, CoreOptions options) {
    const RunToken run = _runs.newRun();
    PlatformVpnDelegate* delegate = _delegate.get();
    co_await delegate->start(std::move(config), std::move(options));
    // This is true only when no newer run has begun since this one and the last status the
    // delegate emitted is connected.
    co_return _cameUp(run);
}

QCoro::Task<std::optional<QString>> VpnEngine::install() {
    PlatformVpnDelegate* delegate = _delegate.get();
    co_return co_await delegate->install();
}

QCoro::Task<> VpnEngine::stop() {
    // Whatever start or reload still waits is overtaken.
    _runs.newRun();
    co_await _delegate->stop();
}

QCoro::Task<bool> VpnEngine::reloadConfig(std::string config, CoreOptions options) {
    // The token is taken before the old core stops, so a stop arriving during that wait makes this
    // reload give up.
    const RunToken run = _runs.newRun();
    PlatformVpnDelegate* delegate = _delegate.get();
    co_await delegate->stop();
    // A disconnect while the old core was stopping: no new core.
    if (run.stale()) co_return false;
    co_await delegate->start(std::move(config), std::move(options));
    co_return _cameUp(run);
}

bool VpnEngine::_cameUp(const RunToken& run) const {
    return !run.stale() && _status.stage() == VpnStage::connected;
}

void VpnEngine::dispose() {
    // A closed stream marks an engine already disposed. This makes the destructor's call after an
    // explicit dispose do nothing.
    if (_statuses.isClosed()) return;
    _runs.end();
    _delegate->dispose();
    // After the delegate is ended, listening stops and the engine's own listeners are dropped.
    // Later adds are then ignored.
    _delegateStatuses.cancel();
    _statuses.close();
}

}  // namespace veltvpn
