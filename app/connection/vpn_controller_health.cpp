// Verification, health monitor, repair and the server lock of the controller.
#include "connection/vpn_controller.h"

#include "base/detached_task.h"
#include "connection/clash_api_service.h"
#include "connection/connection_timing.h"
#include "connection/repair_schedule.h"
#include "services/account/settings_service.h"
#include "services/backend/api_client.h"
#include "services/tunnel/vpn_engine.h"
#include "state/pump_frame.h"
#include "state/settings_notifier.h"

namespace veltvpn {

QCoro::Task<> VpnController::_verify() {
    // A new generation: any newer event abandons this run silently.
    _verifying = true;
    const RunToken run = _generation.newRun();

    // A moment for the tunnel to settle, then up to three tries with a pause after each failure.
    co_await _timers.sleep(timing::verifyPause);
    bool passed = false;
    for (int attempt = 0; attempt < timing::verifyTries && !passed; ++attempt) {
        if (run.stale()) co_return;
        passed = co_await _trafficFlows();
        if (run.stale()) co_return;
        if (!passed) co_await _timers.sleep(timing::verifyRetryPause);
    }
    if (run.stale()) co_return;
    _verifying = false;

    if (passed) {
        // Verified: monitor, pin the node if asked, and refresh the profile through the tunnel.
        _reconnectAttempts = 0;
        _publish(state().copyWith(VpnStage::connected));
        _startHealthMonitor();
        startDetached(_applyLock(), "server lock");
        startDetached(_refreshThroughTunnel(), "profile refresh");
    } else {
        _scheduleReconnect();
    }
    pumpFrame();
}

QCoro::Task<bool> VpnController::_trafficFlows() {
    // The backend seeing our exit address is proof enough; else any connectivity check answering.
    const RunToken owner = _generation.token();
    ApiClient& api = _api;
    if (co_await api.fetchExitIp()) co_return true;
    if (owner.stale()) co_return false;
    co_return co_await api.probeAlive();
}

void VpnController::_startHealthMonitor() {
    // Replaces a pending repair; each tick checks without waiting for the one before.
    _healthFailures = 0;
    const RunToken monitor = _healthRuns.newRun();
    _healthTimer = _timers.every(timing::healthPeriod,
                                 [this, monitor] { startDetached(_healthCheck(monitor), "health check"); });
}

QCoro::Task<> VpnController::_healthCheck(RunToken monitor) {
    // Only a verified tunnel that the user wants is checked.
    if (monitor.stale() || !_wantConnected || state().stage() != VpnStage::connected || _verifying) co_return;

    // The exit address first.
    ApiClient& api = _api;
    const std::optional<QString> exitIp = co_await api.fetchExitIp();
    if (monitor.stale() || !_wantConnected || state().stage() != VpnStage::connected) co_return;
    if (exitIp) {
        _healthFailures = 0;
        co_return;
    }

    // Then any connectivity check.
    const bool alive = co_await api.probeAlive();
    if (monitor.stale()) co_return;
    if (alive) {
        if (_wantConnected && state().stage() == VpnStage::connected) _healthFailures = 0;
        co_return;
    }

    // Two failures in a row start a repair.
    ++_healthFailures;
    if (_healthFailures >= timing::healthFailuresForRepair) _scheduleReconnect();
}

void VpnController::_checkHealthNow() {
    // Same rules as a tick of the monitor, only sooner.
    if (!_wantConnected || _verifying || state().stage() != VpnStage::connected) return;
    startDetached(_healthCheck(_healthRuns.current()), "health check after a system event");
}

void VpnController::_scheduleReconnect() {
    // The monitor stops; its failure count stays until the next monitor starts.
    _verifying = false;
    _healthTimer.cancel();
    _healthRuns.supersede();
    if (!_wantConnected) return;

    // Reconnecting, with a delay that grows per attempt.
    ++_reconnectAttempts;
    _publish(state().copyWith(VpnStage::reconnecting));
    _healthTimer = _timers.after(repairDelay(_reconnectAttempts),
                                 [this] { startDetached(_repairAttempt(), "repair attempt"); });
}

QCoro::Task<> VpnController::_repairAttempt() {
    const RunToken owner = _generation.token();
    if (!_wantConnected) co_return;
    if (repairAction(_reconnectAttempts) == RepairAction::fullReconnect) {
        startDetached(_fullReconnect(), "full reconnect");
        co_return;
    }
    co_await _forceRepick();
    // A disconnect during the re-pick ends the repair: a verification now could publish `connected`
    // for a tunnel the user just closed.
    if (owner.stale() || !_wantConnected) co_return;
    startDetached(_verify(), "verification");
}

QCoro::Task<> VpnController::_forceRepick() {
    const RunToken owner = _generation.token();
    ClashApiService& clash = _clash;
    // The selector group of the running core.
    const std::optional<QString> selector = co_await clash.selectorTag();
    if (owner.stale() || !selector) co_return;

    // The chosen location; else the automatic group, or the node in use when the server is locked.
    const std::optional<ServerLocation> location = _selectedLocation.state();
    std::optional<QString> target;
    if (location) {
        target = location->tag;
    } else if (!_settings.state().lockServer) {
        target = co_await clash.autoGroupTag();
    } else {
        target = co_await clash.currentNodeTag();
    }
    if (owner.stale() || !target) co_return;
    co_await clash.selectOutbound(*selector, *target);
}

QCoro::Task<> VpnController::_fullReconnect() {
    const RunToken owner = _generation.token();
    try {
        // A fresh profile and the settings.
        const ConfigResult result = co_await _freshConfig();
        if (owner.stale()) co_return;
        const AppSettings settings = co_await _settingsService.load();
        if (owner.stale() || !_wantConnected) co_return;

        // The core restarted with it; the listener and this verify, the later one wins.
        const std::string config = _withLocation(result.config);
        co_await _engine.reloadConfig(config, settings.killSwitch);
        if (owner.stale()) co_return;
        _lastConfig = config;
        _lastProfileConfig = result.config;
        if (_wantConnected) startDetached(_verify(), "verification");
    } catch (const RunAbandoned&) {
    } catch (...) {
        // The next attempt, after the next delay.
        if (!owner.stale()) _scheduleReconnect();
    }
}

QCoro::Task<> VpnController::_applyLock() {
    const RunToken owner = _generation.token();
    if (!_settings.state().lockServer || state().stage() != VpnStage::connected) co_return;
    // The selector group pinned to the node the core uses now.
    ClashApiService& clash = _clash;
    const std::optional<QString> selector = co_await clash.selectorTag();
    if (owner.stale() || !selector) co_return;
    const std::optional<QString> node = co_await clash.currentNodeTag();
    if (owner.stale() || !node) co_return;
    co_await clash.selectOutbound(*selector, *node);
}

}  // namespace veltvpn
