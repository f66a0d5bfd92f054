// Verification, health monitor, repair and the server lock of the controller.
#include "connection/vpn_controller.h"

#include "base/detached_task.h"
#include "connection/clash_api_service.h"
#include "connection/connection_timing.h"
#include "connection/repair_schedule.h"
#include "services/account/settings_service.h"
#include "services/backend/api_client.h"
#include "services/tunnel/vpn_engine.h"

namespace veltvpn {

namespace {

// Counts a health check while it runs; the count outlives the controller, so a check that ends after
// it is harmless.
class CheckInFlight {
public:
    explicit CheckInFlight(std::shared_ptr<int> count) : _count(std::move(count)) { ++*_count; }
    ~CheckInFlight() { --*_count; }
    CheckInFlight(const CheckInFlight&) = delete;
    CheckInFlight& operator=(const CheckInFlight&) = delete;

private:
    std::shared_ptr<int> _count;
};

}  // namespace

void VpnController::_beginVerify(bool repair) {
    const RunToken phase = _enter({Phase::verifying, repair});
    if (phase.stale()) return;
    startDetached(_verify(phase, _engine.coreRun()), "verification");
}

QCoro::Task<> VpnController::_verify(RunToken phase, quint64 core) {
    // A moment for the tunnel to settle, then up to three tries with a pause after each failure.
    co_await _deps.timers.sleep(timing::verifyPause);
    bool passed = false;
    for (int attempt = 0; attempt < timing::verifyTries && !passed; ++attempt) {
        if (phase.stale()) co_return;
        passed = co_await _trafficFlows(phase);
        if (phase.stale()) co_return;
        if (!passed) co_await _deps.timers.sleep(timing::verifyRetryPause);
    }
    if (phase.stale()) co_return;

    // Traffic proves the tunnel only while the core it was started for runs: without a core the
    // probes reach the internet directly.
    if (_engine.coreRun() != core || _engine.status().stage() != VpnStage::connected) {
        _halt(_engine.status().error().value_or(QString()));
    } else if (passed) {
        _verified();
    } else {
        _scheduleRepair();
    }
}

QCoro::Task<bool> VpnController::_trafficFlows(RunToken phase) {
    // The backend seeing our exit address is proof enough; else any connectivity check answering.
    ApiClient& api = _deps.api;
    const std::optional<QString> exitIp = co_await api.fetchExitIp();
    if (exitIp) co_return true;
    if (phase.stale()) co_return false;
    co_return co_await api.probeAlive();
}

void VpnController::_verified() {
    // Verified: monitor every 20 s, pin the node if asked, and refresh the profile through the tunnel.
    _reconnectAttempts = 0;
    _healthFailures = 0;
    const RunToken phase = _enter({Phase::monitoring});
    if (phase.stale()) return;
    _phaseTimer = _deps.timers.every(timing::healthPeriod,
                                     [this, phase] { startDetached(_healthCheck(phase), "health check"); });
    startDetached(_applyLock(), "server lock");
    startDetached(_refreshThroughTunnel(), "profile refresh");
}

QCoro::Task<> VpnController::_healthCheck(RunToken phase) {
    // Only a verified tunnel is checked; a tick does not wait for the one before.
    if (phase.stale()) co_return;
    const CheckInFlight inFlight(_checksInFlight);
    ApiClient& api = _deps.api;

    // The exit address first.
    const std::optional<QString> exitIp = co_await api.fetchExitIp();
    if (phase.stale()) co_return;
    if (exitIp) {
        _healthFailures = 0;
        co_return;
    }

    // Then any connectivity check.
    const bool alive = co_await api.probeAlive();
    if (phase.stale()) co_return;
    if (alive) {
        _healthFailures = 0;
        co_return;
    }

    // Two failures in a row start a repair.
    if (++_healthFailures >= timing::healthFailuresForRepair) _scheduleRepair();
}

void VpnController::_checkHealthNow() {
    // Same rules as a tick of the monitor, only sooner. One change of network often arrives as two
    // notifications: a check under way answers for both.
    if (_phase.phase != Phase::monitoring || *_checksInFlight > 0) return;
    startDetached(_healthCheck(_phaseRuns.current()), "health check after a system event");
}

void VpnController::_scheduleRepair() {
    // Reconnecting, with a delay that grows per attempt.
    ++_reconnectAttempts;
    const RunToken phase = _enter({Phase::repairing});
    if (phase.stale()) return;
    _phaseTimer = _deps.timers.after(repairDelay(_reconnectAttempts), [this, phase] {
        startDetached(_repairAttempt(phase), "repair attempt");
    });
}

QCoro::Task<> VpnController::_repairAttempt(RunToken phase) {
    if (phase.stale()) co_return;
    // Every fifth attempt restarts the core with a fresh profile; the others point the selector again.
    if (repairAction(_reconnectAttempts) == RepairAction::fullReconnect) {
        co_await _fullReconnect(phase);
        co_return;
    }
    co_await _forceRepick(phase);
    if (phase.stale()) co_return;
    _beginVerify(true);
}

QCoro::Task<> VpnController::_forceRepick(RunToken phase) {
    ClashApiService& clash = _deps.clash;
    // The selector group of the running core.
    const std::optional<QString> selector = co_await clash.selectorTag();
    if (phase.stale() || !selector) co_return;

    // The chosen location; else the automatic group, or the node in use when the server is locked.
    const std::optional<ServerLocation> location = _deps.selectedLocation.state();
    std::optional<QString> target;
    const bool automatic = !location && !_deps.settings.state().lockServer;
    if (location) {
        target = location->tag;
    } else if (automatic) {
        target = co_await clash.autoGroupTag();
    } else {
        target = co_await clash.currentNodeTag();
    }
    if (phase.stale() || !target) co_return;
    co_await clash.selectOutbound(*selector, *target);
    if (phase.stale() || !automatic) co_return;
    // The automatic group keeps a node that died until its next round: it tests its members now instead.
    co_await clash.retestGroup(*target);
}

QCoro::Task<> VpnController::_fullReconnect(RunToken phase) {
    // A free hour restarts the configuration it was given: the account's profile is not its to start.
    if (_session == Session::freeHour && _lastConfig) {
        co_await _runCore(*_lastConfig, coreOptionsOf(_deps.settings.state()), CoreStart::restart, true);
        co_return;
    }
    std::string config;
    AppSettings settings;
    try {
        // A fresh profile and the settings.
        const ConfigResult result = co_await _freshConfig();
        if (phase.stale()) co_return;
        settings = co_await _deps.settingsService.load();
        if (phase.stale()) co_return;
        config = _withLocation(result.config);
        _lastProfileConfig = result.config;
    } catch (const RunAbandoned&) {
        co_return;
    } catch (...) {
        // The core still runs as it was: the next attempt, after the next delay.
        if (!phase.stale()) _scheduleRepair();
        co_return;
    }
    // The core restarted with it and verified; a restart that fails ends in the engine's error.
    co_await _runCore(std::move(config), coreOptionsOf(settings), CoreStart::restart, true);
}

QCoro::Task<> VpnController::_applyLock() {
    const RunToken phase = _phaseRuns.current();
    if (!_deps.settings.state().lockServer || _phase.phase != Phase::monitoring) co_return;
    // The selector group pinned to the node the core uses now.
    ClashApiService& clash = _deps.clash;
    const std::optional<QString> selector = co_await clash.selectorTag();
    if (phase.stale() || !selector) co_return;
    const std::optional<QString> node = co_await clash.currentNodeTag();
    if (phase.stale() || !node) co_return;
    co_await clash.selectOutbound(*selector, *node);
}

}  // namespace veltvpn
