#include "connection/vpn_controller.h"

#include "base/detached_task.h"
#include "connection/clash_api_service.h"
#include "connection/connection_timing.h"
#include "connection/repair_schedule.h"
#include "platform/platform_registry.h"
#include "platform/system_events.h"
#include "services/account/auth_service.h"
#include "services/account/settings_service.h"
#include "services/tunnel/singbox_migrate.h"
#include "services/tunnel/vpn_engine.h"
#include "state/app_providers.h"
#include "state/pump_frame.h"
#include "state/settings_notifier.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace veltvpn {

namespace {
const QString notSignedInText = QStringLiteral("Не авторизован");
const QString expiredText = QStringLiteral("Подписка истекла");
const QString noPermissionText = QStringLiteral("Нет разрешения на VPN");
}  // namespace

VpnController::VpnController(GraphHandle ref, VpnEngine& engine, AuthService& authService,
                             SettingsService& settingsService)
    : StateHolder<VpnStatus>(disconnectedStatus),
      _ref(ref),
      _engine(engine),
      _authService(authService),
      _settingsService(settingsService),
      _timers(ref.graph().read(timersProvider)),
      _clock(ref.graph().read(clockProvider)),
      _api(ref.graph().read(apiClientProvider)),
      _clash(ref.graph().read(clashApiServiceProvider)),
      _settings(ref.graph().read(settingsProvider)),
      _selectedLocation(ref.graph().read(selectedLocationProvider)) {
    // Switching the server lock on pins the node in use at once; switching it off waits for the next re-pick.
    _lockServerSub = _settings.listen([](const AppSettings& s) { return s.lockServer; },
                                      std::function<void(const bool&, const bool&)>([this](const bool&, const bool& on) {
                                          if (on) startDetached(_applyLock(), "server lock");
                                      }));
    _statusSub = _engine.statusStream().listen([this](const VpnStatus& status) { _onEngineStatus(status); });

    // After a wake or a network change a tunnel that looked fine may be dead: check it now.
    if (auto events = ref.graph().platform().find<SystemEvents>()) {
        _wakeSub = events->onWake([this] { _checkHealthNow(); });
        _networkSub = events->onNetworkChange([this] { _checkHealthNow(); });
    }
}

VpnController::~VpnController() { dispose(); }

void VpnController::dispose() {
    if (_disposed) return;
    _disposed = true;
    _statusSub.cancel();
    _refreshTimer.cancel();
    _onboardTimer.cancel();
    _healthTimer.cancel();
    _lockServerSub.cancel();
    _wakeSub.cancel();
    _networkSub.cancel();
    // Nothing that resumes later may act or publish.
    _generation.end();
    _healthRuns.end();
}

void VpnController::_publish(VpnStatus status) {
    if (_disposed) return;
    // Each change of stage goes to the log: a support report then tells what the user saw when.
    if (status.stage() != state().stage()) qCDebug(lcController) << "stage:" << stageName(status.stage());
    setState(std::move(status));
    pumpFrame();
}

void VpnController::_fail(const QString& text) {
    // A failure that lands after the user disconnected is no longer the user's concern.
    if (!_wantConnected) return;
    _publish(state().copyWith(VpnStage::error, std::nullopt, text));
}

void VpnController::_onEngineStatus(const VpnStatus& status) {
    switch (engineStatusAction(status.stage(), state().stage(), _verifying)) {
    case EngineStatusAction::verify:
        // A started core is not a working tunnel yet.
        _publish(status.copyWith(VpnStage::connecting));
        startDetached(_verify(), "verification");
        break;
    case EngineStatusAction::ignore:
        break;
    case EngineStatusAction::republish:
        // Any other engine news ends verification, monitoring and a pending repair.
        _generation.supersede();
        _healthRuns.supersede();
        _verifying = false;
        _healthTimer.cancel();
        _publish(status);
        break;
    }
    pumpFrame();
}

QCoro::Task<> VpnController::connect() {
    const RunToken owner = _generation.token();
    // The wish to be connected, and a fresh count of repairs.
    _wantConnected = true;
    _reconnectAttempts = 0;
    _publish(state().copyWith(VpnStage::connecting));
    try {
        // A token.
        const std::optional<QString> token = co_await _authService.currentToken();
        if (owner.stale()) co_return;
        if (!token || token->isEmpty()) co_return _fail(notSignedInText);

        // A fresh profile with a paid, running subscription.
        const ConfigResult result = co_await _freshConfig();
        if (owner.stale()) co_return;
        if (!result.subscription.active || result.subscription.isExpired(_clock)) co_return _fail(expiredText);

        // Permission, then the settings.
        const bool prepared = co_await _engine.prepare();
        if (owner.stale()) co_return;
        if (!prepared) co_return _fail(noPermissionText);
        const AppSettings settings = co_await _settingsService.load();
        if (owner.stale()) co_return;

        // A disconnect meanwhile: nothing is started.
        if (!_wantConnected) co_return;

        // The core, with the chosen location built in.
        const std::string config = _withLocation(result.config);
        co_await _engine.start(config, settings.killSwitch);
        if (owner.stale()) co_return;
        _lastConfig = config;
        _lastProfileConfig = result.config;

        // Refresh while connected; a disconnect during the start stops the core it started.
        if (_wantConnected) {
            _startAutoRefresh();
        } else {
            co_await _engine.stop();
        }
    } catch (const RunAbandoned&) {
    } catch (...) {
        if (!owner.stale()) _fail(errorText(std::current_exception()));
    }
}

QCoro::Task<> VpnController::disconnect() {
    // The wish is gone: no timer, no verification, no repair goes on.
    _wantConnected = false;
    _refreshTimer.cancel();
    _onboardTimer.cancel();
    _healthTimer.cancel();
    _generation.supersede();
    _healthRuns.supersede();
    // The engine's `disconnected` reaches the listener.
    co_await _engine.stop();
}

QCoro::Task<> VpnController::toggle() {
    const VpnStage stage = state().stage();
    if (stage == VpnStage::connected || stage == VpnStage::connecting || stage == VpnStage::reconnecting) {
        co_await disconnect();
    } else {
        co_await connect();
    }
}

QCoro::Task<ConfigResult> VpnController::_freshConfig() {
    // Every observer of the profile sees the reload.
    co_return co_await _ref.graph().refresh(configProvider);
}

std::string VpnController::_withLocation(const QString& config) const {
    const std::optional<ServerLocation>& location = _selectedLocation.state();
    return applySelectedLocation(config.toStdString(), location ? location->tag.toStdString() : std::string());
}

void VpnController::_startAutoRefresh() {
    _refreshTimer = _timers.every(timing::profileRefreshPeriod,
                                  [this] { startDetached(_refreshThroughTunnel(), "profile refresh"); });
}

QCoro::Task<> VpnController::_refreshThroughTunnel() {
    const RunToken owner = _generation.token();
    if (!_wantConnected) co_return;
    try {
        // A fresh profile, through the tunnel.
        const ConfigResult result = co_await _freshConfig();
        if (owner.stale()) co_return;
        if (!_wantConnected || state().stage() != VpnStage::connected) co_return;

        // The core restarts only for a configuration that changed.
        const std::string config = _withLocation(result.config);
        if (config == _lastConfig) co_return;
        const AppSettings settings = co_await _settingsService.load();
        if (owner.stale()) co_return;
        co_await _engine.reloadConfig(config, settings.killSwitch);
        if (owner.stale()) co_return;
        _lastConfig = config;
        _lastProfileConfig = result.config;
    } catch (...) {
        // The tunnel keeps running with the configuration it has.
    }
}

QCoro::Task<> VpnController::refreshProfile() {
    const RunToken owner = _generation.token();
    const ConfigResult result = co_await _freshConfig();
    if (owner.stale()) co_return;
    if (state().stage() != VpnStage::connected) co_return;
    // While connected the core takes the new profile at once; the next periodic refresh compares
    // against the configuration recorded last.
    const AppSettings settings = co_await _settingsService.load();
    if (owner.stale()) co_return;
    co_await _engine.reloadConfig(_withLocation(result.config), settings.killSwitch);
}

}  // namespace veltvpn
