#include "connection/vpn_controller.h"

#include "base/detached_task.h"
#include "connection/connection_timing.h"
#include "models/user_error.h"
#include "platform/system_events.h"
#include "services/account/auth_service.h"
#include "services/account/settings_service.h"
#include "services/tunnel/singbox_migrate.h"
#include "services/tunnel/vpn_engine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcController, "veltvpn.controller")

namespace veltvpn {

namespace {
const QString notSignedInText = QStringLiteral("Не авторизован");
const QString expiredText = QStringLiteral("Подписка истекла");
const QString noPermissionText = QStringLiteral("Нет разрешения на VPN");
}  // namespace

CoreOptions coreOptionsOf(const AppSettings& settings) {
    QStringList excluded(settings.excludedApps.begin(), settings.excludedApps.end());
    excluded.sort();
    return {.killSwitch = settings.killSwitch, .allowLocalNetwork = settings.allowLocalNetwork, .excludedApps = excluded};
}

VpnController::VpnController(VpnControllerDeps deps)
    : StateHolder<VpnStatus>(disconnectedStatus),
      _deps(std::move(deps)),
      _engine(_deps.engine),
      _killSwitch(_deps.killSwitch, _deps.killSwitchBlock) {
    // Switching the server lock on pins the node in use at once; switching it off waits for the next re-pick.
    _lockServerSub = _deps.settings.listen([](const AppSettings& s) { return s.lockServer; },
                                           std::function<void(const bool&, const bool&)>([this](const bool&, const bool& on) {
                                               if (on) startDetached(_applyLock(), "server lock");
                                           }));
    // The kill switch and the excluded applications reach a running tunnel at once.
    _coreOptionsSub = _deps.settings.listen(
        coreOptionsOf, std::function<void(const CoreOptions&, const CoreOptions&)>(
                           [this](const CoreOptions& before, const CoreOptions& now) {
                               startDetached(_followCoreOptions(before, now), "kill switch settings");
                           }));
    _statusSub = _engine.statusStream().listen([this](const VpnStatus& status) { _onEngineStatus(status); });

    // After a wake or a network change a tunnel that looked fine may be dead: check it now.
    if (_deps.events) {
        _wakeSub = _deps.events->onWake([this] { _checkHealthNow(); });
        _networkSub = _deps.events->onNetworkChange([this] { _checkHealthNow(); });
    }
}

VpnController::~VpnController() { dispose(); }

void VpnController::dispose() {
    if (_disposed) return;
    _disposed = true;
    _statusSub.cancel();
    _lockServerSub.cancel();
    _coreOptionsSub.cancel();
    _wakeSub.cancel();
    _networkSub.cancel();
    _phaseTimer.cancel();
    _refreshTimer.cancel();
    _freeHourTimer.cancel();
    // Nothing that resumes later may act or publish.
    _sessionRuns.end();
    _phaseRuns.end();
    _killSwitch.dispose();
}

RunToken VpnController::_beginSession(Session session) {
    // Whatever the previous wish started ends with it: its refresh, its free hour, its runs.
    _endSession();
    _session = session;
    return _sessionRuns.current();
}

void VpnController::_endSession() {
    _session = Session::none;
    _sessionRuns.supersede();
    _refreshTimer.cancel();
    _freeHourTimer.cancel();
}

RunToken VpnController::_enter(ConnectionPhase next) {
    // What the previous phase held ends here: its timer and every run that still waits. The new
    // phase's run is taken before anyone hears of it, so a transition made by a listener outdates it.
    _phaseTimer.cancel();
    _phaseRuns.supersede();
    const RunToken run = _phaseRuns.current();
    if (_disposed) return run;
    if (next.phase != _phase.phase) qCDebug(lcController) << "phase:" << phaseName(next.phase);
    _phase = std::move(next);

    // The one place a status is published; the location is the engine's, carried over.
    const VpnStatus& engine = _engine.status();
    const VpnStatus base = engine.location() && engine.location() != state().location()
                               ? state().copyWith(state().stage(), *engine.location(), state().error())
                               : state();
    VpnStatus status = statusFor(_phase, base);
    if (status.stage() == state().stage() && status.error() == state().error() &&
        status.location() == state().location())
        return run;
    // Each change of stage goes to the log: a support report then tells what the user saw when.
    if (status.stage() != state().stage()) qCDebug(lcController) << "stage:" << stageName(status.stage());
    setState(std::move(status));
    return run;
}

void VpnController::_halt(const QString& text) {
    _enter({Phase::halted, false, text});
    // Nothing runs in a halted connection: a core still up from before is stopped. The kill switch's
    // block stays (the tunnel is not there), and the user is shown that it does.
    if (_engine.status().stage() != VpnStage::disconnected) startDetached(_engine.stop(), "stop after a failure");
    _killSwitch.keptAfterFailure();
}

void VpnController::_onEngineStatus(const VpnStatus& status) {
    // Only a core that should be up can surprise us: it ended by itself. A start or a restart in
    // progress reads the engine's outcome when it returns; an error arriving meanwhile is shown at once.
    const bool died = status.stage() == VpnStage::error || status.stage() == VpnStage::disconnected;
    if (!died) return;
    if (expectsRunningCore(_phase.phase) || (_phase.phase == Phase::starting && status.stage() == VpnStage::error))
        _halt(status.error().value_or(QString()));
}

QCoro::Task<> VpnController::connect() {
    // A new wish to be connected, with a fresh count of repairs.
    const RunToken session = _beginSession(Session::account);
    _reconnectAttempts = 0;
    _enter({Phase::preparing});
    try {
        // A token.
        const std::optional<QString> token = co_await _deps.authService.currentToken();
        if (session.stale()) co_return;
        if (!token || token->isEmpty()) co_return _halt(notSignedInText);

        // A fresh profile with a paid, running subscription.
        const ConfigResult result = co_await _freshConfig();
        if (session.stale()) co_return;
        if (!result.subscription.active || result.subscription.isExpired(_deps.clock)) co_return _halt(expiredText);

        // Permission, then the settings.
        const bool prepared = co_await _engine.prepare();
        if (session.stale()) co_return;
        if (!prepared) co_return _halt(noPermissionText);
        const AppSettings settings = co_await _deps.settingsService.load();
        if (session.stale()) co_return;

        // The core, with the chosen location built in; the profile is refreshed every 6 h from its start.
        _lastProfileConfig = result.config;
        const bool cameUp = co_await _runCore(_withLocation(result.config), coreOptionsOf(settings), CoreStart::fresh, false);
        if (session.stale() || !cameUp) co_return;
        _startAutoRefresh();
    } catch (const RunAbandoned&) {
    } catch (...) {
        if (!session.stale()) _halt(errorText(std::current_exception()));
    }
}

QCoro::Task<> VpnController::disconnect() { co_await _disconnect(QString()); }

QCoro::Task<> VpnController::_disconnect(QString note) {
    // The wish is gone: no timer, no verification, no repair goes on; the core is stopped.
    _endSession();
    _enter({Phase::idle, false, note});
    // The kill switch's block comes down with the user's disconnect. Asked before the stop's wait, so a
    // connect that follows puts it up again after this.
    QCoro::Task<> lifting = _killSwitch.lift();
    co_await _engine.stop();
    co_await std::move(lifting);
}

QCoro::Task<> VpnController::toggle() {
    const VpnStage stage = state().stage();
    if (stage == VpnStage::connected || stage == VpnStage::connecting || stage == VpnStage::reconnecting) {
        co_await disconnect();
    } else {
        co_await connect();
    }
}

QCoro::Task<bool> VpnController::_runCore(std::string config, CoreOptions options, CoreStart how, bool repair) {
    const RunToken phase = _enter({Phase::starting, repair});
    _lastConfig = config;
    _lastOptions = options;
    // The kill switch's block goes up before the core starts, so that nothing leaves outside the tunnel
    // meanwhile, and is replaced at every restart (the nodes may have changed). Without the switch a
    // block of an earlier start comes down.
    if (options.killSwitch) {
        // The firewall's helper is installed with the core, in its one prompt: before the first block.
        if (how == CoreStart::fresh) {
            const std::optional<QString> notInstalled = co_await _engine.install();
            if (phase.stale()) co_return false;
            if (notInstalled) {
                _halt(*notInstalled);
                co_return false;
            }
        }
        const std::optional<QString> refused = co_await _killSwitch.engage(
            desktopCoreConfig(config, options), KillSwitchOptions{.allowLocalNetwork = options.allowLocalNetwork});
        if (phase.stale()) co_return false;
        if (refused) {
            _halt(*refused);
            co_return false;
        }
    } else {
        co_await _killSwitch.lift();
        if (phase.stale()) co_return false;
    }
    bool cameUp = false;
    try {
        if (how == CoreStart::fresh) {
            cameUp = co_await _engine.start(std::move(config), std::move(options));
        } else {
            cameUp = co_await _engine.reloadConfig(std::move(config), std::move(options));
        }
    } catch (const RunAbandoned&) {
        co_return false;
    } catch (...) {
        if (!phase.stale()) _halt(errorText(std::current_exception()));
        co_return false;
    }
    if (phase.stale()) co_return false;
    // Only a core of this start that is up gets verified; anything else is what the engine said.
    if (!cameUp) {
        const VpnStatus& engine = _engine.status();
        _halt(engine.stage() == VpnStage::error ? engine.error().value_or(QString()) : QString());
        co_return false;
    }
    _beginVerify(repair);
    co_return true;
}

QCoro::Task<ConfigResult> VpnController::_freshConfig() {
    co_return co_await _deps.freshProfile();
}

std::string VpnController::_withLocation(const QString& config) const {
    const std::optional<ServerLocation>& location = _deps.selectedLocation.state();
    return applySelectedLocation(config.toStdString(), location ? location->tag.toStdString() : std::string());
}

void VpnController::_startAutoRefresh() {
    _refreshTimer = _deps.timers.every(timing::profileRefreshPeriod,
                                       [this] { startDetached(_refreshThroughTunnel(), "profile refresh"); });
}

QCoro::Task<> VpnController::_refreshThroughTunnel() {
    // Only the account's profile is refreshed: a free hour runs the configuration it was given.
    const RunToken session = _sessionRuns.current();
    if (_session != Session::account) co_return;
    try {
        // A fresh profile, through the tunnel.
        const ConfigResult result = co_await _freshConfig();
        if (session.stale() || _phase.phase != Phase::monitoring) co_return;

        // The core restarts only for a configuration that changed.
        const std::string config = _withLocation(result.config);
        if (config == _lastConfig) co_return;
        const AppSettings settings = co_await _deps.settingsService.load();
        if (session.stale() || _phase.phase != Phase::monitoring) co_return;
        _lastProfileConfig = result.config;
        co_await _runCore(config, coreOptionsOf(settings), CoreStart::restart, false);
    } catch (...) {
        // The tunnel keeps running with the configuration it has.
    }
}

QCoro::Task<> VpnController::refreshProfile() {
    const RunToken session = _sessionRuns.current();
    const ConfigResult result = co_await _freshConfig();
    if (session.stale() || _session != Session::account || _phase.phase != Phase::monitoring) co_return;
    // While connected the core takes a changed profile at once, and only a changed one.
    const std::string config = _withLocation(result.config);
    if (config == _lastConfig) co_return;
    const AppSettings settings = co_await _deps.settingsService.load();
    if (session.stale() || _phase.phase != Phase::monitoring) co_return;
    _lastProfileConfig = result.config;
    const bool cameUp = co_await _runCore(config, coreOptionsOf(settings), CoreStart::restart, false);
    if (session.stale()) co_return;
    if (!cameUp && state().stage() == VpnStage::error) throw UserError(state().error().value_or(QString()));
}

QCoro::Task<> VpnController::_followCoreOptions(CoreOptions before, CoreOptions now) {
    const RunToken phase = _phaseRuns.current();
    // The switch turned off: the block comes down at once, whatever put it up.
    if (before.killSwitch && !now.killSwitch) {
        co_await _killSwitch.lift(true);
        if (phase.stale()) co_return;
    }
    // A running tunnel takes the change now; any other start reads the settings afresh.
    if (_phase.phase != Phase::monitoring || !_lastConfig) co_return;
    const bool coreChanges =
        now.excludedApps != _lastOptions.excludedApps || (now.killSwitch && !_lastOptions.killSwitch);
    if (coreChanges) {
        // The core must name its tunnel, mark its sockets or send applications direct: it restarts.
        co_await _runCore(*_lastConfig, now, CoreStart::restart, false);
    } else if (now.killSwitch && (!before.killSwitch || now.allowLocalNetwork != before.allowLocalNetwork)) {
        // The core is fit for the block already: only the block is put up or replaced.
        _lastOptions.allowLocalNetwork = now.allowLocalNetwork;
        const std::optional<QString> refused = co_await _killSwitch.engage(
            desktopCoreConfig(*_lastConfig, _lastOptions), KillSwitchOptions{.allowLocalNetwork = now.allowLocalNetwork});
        if (phase.stale()) co_return;
        if (refused) _halt(*refused);
    }
}

}  // namespace veltvpn
