#pragma once

#include "base/run_guard.h"
#include "base/state_holder.h"
#include "base/timers.h"
#include "connection/connection_phase.h"
#include "connection/kill_switch_hold.h"
#include "models/app_settings.h"
#include "models/config_result.h"
#include "models/server_location.h"
#include "models/vpn_status.h"
#include "services/tunnel/core_options.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veltvpn {

class ApiClient;
class AuthService;
class ClashApiService;
class Preferences;
class SettingsService;
class SystemEvents;
class VpnEngine;
using SelectedLocation = SettableValue<std::optional<ServerLocation>>;

// What the controller works with, handed over by the composition root.
struct VpnControllerDeps {
    VpnEngine& engine;
    AuthService& authService;
    SettingsService& settingsService;
    // The current settings (their server lock is followed).
    StateHolder<AppSettings>& settings;
    SelectedLocation& selectedLocation;
    ApiClient& api;
    ClashApiService& clash;
    Timers& timers;
    const Clock& clock;
    // Fetches the profile afresh; everyone who shows it sees the reload.
    std::function<QCoro::Task<ConfigResult>()> freshProfile;
    // Where the free hour's device identifier is kept.
    std::shared_ptr<Preferences> preferences;
    // Wake and network changes; none on a platform without them.
    SystemEvents* events = nullptr;
    // The firewall block of the kill switch; none where there is no firewall.
    KillSwitch* killSwitch = nullptr;
    // Told whenever the block changes hands (see KillSwitchHold::Told).
    KillSwitchHold::Told killSwitchBlock;
};

// The user's choices the core starts with.
CoreOptions coreOptionsOf(const AppSettings& settings);

// The hub: turns the user's wish to be connected into a verified tunnel and keeps it healthy.
// Its truth is one phase and the session the user asked for; the published VpnStatus follows from
// the phase alone. Split by concern: this file's source holds the phases, connect and disconnect;
// the others the verification and repair, the location switch and the free hour.
class VpnController : public StateHolder<VpnStatus> {
public:
    explicit VpnController(VpnControllerDeps deps);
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

    Phase phase() const { return _phase.phase; }

private:
    // What the user asked for: nothing, a tunnel with the account, or the free hour.
    enum class Session { none, account, freeHour };

    // Phases and sessions.
    RunToken _beginSession(Session session);
    void _endSession();
    // Answers the new phase's run.
    RunToken _enter(ConnectionPhase next);
    void _halt(const QString& text);
    void _onEngineStatus(const VpnStatus& status);

    // Starting the core, once for every cause.
    enum class CoreStart { fresh, restart };
    QCoro::Task<bool> _runCore(std::string config, CoreOptions options, CoreStart how, bool repair);
    QCoro::Task<> _followCoreOptions(CoreOptions before, CoreOptions now);
    QCoro::Task<ConfigResult> _freshConfig();
    std::string _withLocation(const QString& config) const;
    void _startAutoRefresh();
    QCoro::Task<> _refreshThroughTunnel();

    // Verification, health monitor and repair.
    void _beginVerify(bool repair);
    QCoro::Task<> _verify(RunToken phase, quint64 core);
    QCoro::Task<bool> _trafficFlows(RunToken phase);
    void _verified();
    QCoro::Task<> _healthCheck(RunToken phase);
    void _checkHealthNow();
    void _scheduleRepair();
    QCoro::Task<> _repairAttempt(RunToken phase);
    QCoro::Task<> _forceRepick(RunToken phase);
    QCoro::Task<> _fullReconnect(RunToken phase);
    QCoro::Task<> _applyLock();

    // Location switch and free hour.
    // `tag` empty: the automatic choice.
    QCoro::Task<bool> _switchSelector(RunToken phase, QString tag);
    QCoro::Task<> _restartWithLocation(RunToken phase, QString tag);
    QCoro::Task<QString> _onboardHwid();
    QCoro::Task<> _endFreeHour(RunToken session, QString expiredText);
    QCoro::Task<> _disconnect(QString note);

    VpnControllerDeps _deps;
    VpnEngine& _engine;
    KillSwitchHold _killSwitch;

    ConnectionPhase _phase;
    Session _session = Session::none;
    // A run per session and per phase: work of an ended session or phase ends silently when it
    // resumes. Disposal ends both.
    Lifetime _sessionRuns;
    Lifetime _phaseRuns;
    // Held by the phase: the health monitor or a pending repair.
    Registration _phaseTimer;
    // Held by the session: the 6 h profile refresh, the end of the free hour.
    Registration _refreshTimer;
    Registration _freeHourTimer;

    int _reconnectAttempts = 0;
    int _healthFailures = 0;
    std::shared_ptr<int> _checksInFlight = std::make_shared<int>(0);
    // The configuration last given to the engine, and the profile's text it was made from (a switch
    // through the control API records its configuration from it).
    std::optional<std::string> _lastConfig;
    CoreOptions _lastOptions;
    QString _lastProfileConfig;

    Registration _statusSub;
    Registration _lockServerSub;
    Registration _coreOptionsSub;
    Registration _wakeSub;
    Registration _networkSub;
    bool _disposed = false;
};

}  // namespace veltvpn
