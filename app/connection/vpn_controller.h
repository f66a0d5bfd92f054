#pragma once

#include "base/run_guard.h"
#include "base/timers.h"
#include "models/config_result.h"
#include "models/server_location.h"
#include "models/vpn_status.h"
#include "state/app_graph.h"
#include "state/state_holder.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <string>

namespace veltvpn {

class ApiClient;
class AuthService;
class ClashApiService;
class SettingsNotifier;
class SettingsService;
class VpnEngine;
using SelectedLocation = SettableValue<std::optional<ServerLocation>>;

// The hub: turns the user's wish to be connected into a verified tunnel and keeps it healthy. Publishes
// the current VpnStatus; the engine's `connected` is published as `connecting` until the tunnel is
// verified. Split by concern: this file's source holds connect and disconnect, the others the
// verification and repair, the location switch and the free hour.
class VpnController : public StateHolder<VpnStatus> {
public:
    VpnController(GraphHandle ref, VpnEngine& engine, AuthService& authService, SettingsService& settingsService);
    ~VpnController() override;

    // Never fail: every outcome is published as a status.
    QCoro::Task<> connect();
    QCoro::Task<> disconnect();
    QCoro::Task<> toggle();
    QCoro::Task<> selectLocation(std::optional<ServerLocation> location);
    QCoro::Task<> connectOnboard(QString expiredText, QString failedText, QString noPermissionText);
    // Fails with the profile's or the engine's error; the caller shows its own message.
    QCoro::Task<> refreshProfile();
    // Stops listening and cancels every timer; the engine's own disposal stops the core.
    void dispose();

private:
    // Connect, disconnect, profile refresh.
    void _onEngineStatus(const VpnStatus& status);
    void _publish(VpnStatus status);
    void _fail(const QString& text);
    QCoro::Task<ConfigResult> _freshConfig();
    std::string _withLocation(const QString& config) const;
    void _startAutoRefresh();
    QCoro::Task<> _refreshThroughTunnel();

    // Verification, health monitor and repair.
    QCoro::Task<> _verify();
    QCoro::Task<bool> _trafficFlows();
    void _startHealthMonitor();
    QCoro::Task<> _healthCheck(RunToken monitor);
    void _checkHealthNow();
    void _scheduleReconnect();
    QCoro::Task<> _repairAttempt();
    QCoro::Task<> _forceRepick();
    QCoro::Task<> _fullReconnect();
    QCoro::Task<> _applyLock();

    // Location switch and free hour.
    // `tag` empty: the automatic choice.
    QCoro::Task<bool> _switchSelector(QString tag);
    QCoro::Task<> _reloadWithLocation(QString tag);
    QCoro::Task<QString> _onboardHwid();
    QCoro::Task<> _endFreeHour(QString expiredText);

    GraphHandle _ref;
    VpnEngine& _engine;
    AuthService& _authService;
    SettingsService& _settingsService;
    Registration _statusSub;
    Registration _refreshTimer;
    Registration _onboardTimer;
    Registration _healthTimer;  // the health monitor or a pending repair: starting one cancels the other
    int _reconnectAttempts = 0;
    int _healthFailures = 0;
    bool _wantConnected = false;
    std::optional<std::string> _lastConfig;
    // The verification generation, and the guard of every coroutine here: a run of `_verify` goes stale
    // when it is bumped; every token goes stale when the controller is disposed or destroyed.
    Lifetime _generation;
    bool _verifying = false;

    // Taken from the graph once, so that they outlive the controller at teardown.
    Timers& _timers;
    const Clock& _clock;
    ApiClient& _api;
    ClashApiService& _clash;
    SettingsNotifier& _settings;
    SelectedLocation& _selectedLocation;
    // The profile's configuration behind `_lastConfig`, before the location was applied: a switch
    // through the control API records its configuration from it.
    QString _lastProfileConfig;
    // One run per health monitor: a check answered after its monitor stopped counts for nothing.
    Lifetime _healthRuns;
    Registration _lockServerSub;
    Registration _wakeSub;
    Registration _networkSub;
    bool _disposed = false;
};

}  // namespace veltvpn
