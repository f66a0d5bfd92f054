#include "services/tunnel/vpn_engine.h"

#include "services/tunnel/platform_io.h"

namespace veltvpn {

VpnEngine::VpnEngine() : VpnEngine(createPlatformDelegate()) {}

VpnEngine::VpnEngine(std::unique_ptr<PlatformVpnDelegate> delegate) : _delegate(std::move(delegate)) {
    _delegateStatuses = _delegate->statusStream().listen([this](const VpnStatus& status) { _statuses.add(status); });
}

VpnEngine::~VpnEngine() {
    dispose();
}

QCoro::Task<bool> VpnEngine::prepare() { co_return true; }

QCoro::Task<> VpnEngine::start(std::string config, std::optional<bool> killSwitch) {
    Q_UNUSED(killSwitch);  // a desktop kill switch is not built; the setting is carried this far
    co_await _delegate->start(std::move(config));
}

QCoro::Task<> VpnEngine::stop() { co_await _delegate->stop(); }

QCoro::Task<> VpnEngine::reloadConfig(std::string config, std::optional<bool> killSwitch) {
    Q_UNUSED(killSwitch);
    const RunToken run = _lifetime.token();
    PlatformVpnDelegate* delegate = _delegate.get();
    co_await delegate->stop();
    if (run.stale()) co_return;
    co_await delegate->start(std::move(config));
}

void VpnEngine::dispose() {
    if (_statuses.isClosed()) return;
    _delegate->dispose();
    _delegateStatuses.cancel();
    _statuses.close();
}

}  // namespace veltvpn
