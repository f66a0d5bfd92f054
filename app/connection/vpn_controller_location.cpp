// Switching location while connected, and the free hour.
#include "connection/vpn_controller.h"

#include "base/detached_task.h"
#include "connection/clash_api_service.h"
#include "connection/connection_timing.h"
#include "services/account/settings_service.h"
#include "services/backend/api_client.h"
#include "services/backend/device_identifier.h"
#include "services/tunnel/singbox_migrate.h"
#include "services/tunnel/vpn_engine.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace veltvpn {

QCoro::Task<> VpnController::selectLocation(std::optional<ServerLocation> location) {
    // Only the tag is carried across the awaits (g++ 12 destroys a class-type coroutine parameter
    // twice on some paths; moved from, the second time is harmless).
    const QString tag = location ? location->tag : QString();
    // The choice. Without a core that runs or is being started it waits for the next start: a
    // failed or ended connection is started again only by the user.
    _deps.selectedLocation.set(std::move(location));
    if (_phase.phase != Phase::starting && !expectsRunningCore(_phase.phase)) co_return;

    // Whatever verification, monitoring or repair ran belongs to the old choice.
    _reconnectAttempts = 0;
    const RunToken phase = _enter({Phase::switching});
    if (phase.stale()) co_return;

    // Switch the running core; otherwise restart it with the choice built in.
    const bool switched = co_await _switchSelector(phase, tag);
    if (phase.stale()) co_return;
    if (switched) {
        // The running core now matches the profile with this choice: the next refresh must not
        // restart it for the choice alone.
        if (_lastConfig) _lastConfig = _withLocation(_lastProfileConfig);
        _beginVerify(false);
        co_return;
    }
    // A free hour keeps the configuration it was given; the choice applies at the next connect.
    if (_session == Session::freeHour) {
        _beginVerify(false);
        co_return;
    }
    co_await _restartWithLocation(phase, tag);
}

QCoro::Task<bool> VpnController::_switchSelector(RunToken phase, QString tag) {
    ClashApiService& clash = _deps.clash;
    const std::optional<QString> selector = co_await clash.selectorTag();
    if (phase.stale() || !selector) co_return false;
    // The location's node, or the automatic group.
    std::optional<QString> target = tag;
    if (tag.isEmpty()) target = co_await clash.autoGroupTag();
    if (phase.stale() || !target) co_return false;
    co_return co_await clash.selectOutbound(*selector, *target);
}

QCoro::Task<> VpnController::_restartWithLocation(RunToken phase, QString tag) {
    std::string config;
    AppSettings settings;
    try {
        // A fresh profile with the choice as the selector's default.
        const ConfigResult result = co_await _freshConfig();
        if (phase.stale()) co_return;
        settings = co_await _deps.settingsService.load();
        if (phase.stale()) co_return;
        config = applySelectedLocation(result.config.toStdString(), tag.toStdString());
        _lastProfileConfig = result.config;
    } catch (const RunAbandoned&) {
        co_return;
    } catch (...) {
        qCDebug(lcController).noquote() << QStringLiteral("selectLocation reload failed: ") +
                                               errorText(std::current_exception());
        if (phase.stale()) co_return;
        // The core still runs as it was: it is verified again rather than left waiting in connecting.
        if (_engine.status().stage() == VpnStage::connected) {
            _beginVerify(false);
        } else {
            _halt(_engine.status().error().value_or(QString()));
        }
        co_return;
    }
    co_await _runCore(std::move(config), coreOptionsOf(settings), CoreStart::restart, false);
}

QCoro::Task<> VpnController::connectOnboard(QString expiredText, QString failedText, QString noPermissionText) {
    // A free-hour wish, on the automatic choice.
    const RunToken session = _beginSession(Session::freeHour);
    _deps.selectedLocation.set(std::nullopt);
    _enter({Phase::preparing});
    try {
        // A free configuration for this device.
        const QString hwid = co_await _onboardHwid();
        if (session.stale()) co_return;
        ApiClient& api = _deps.api;
        const std::optional<OnboardConfig> answer = co_await api.fetchOnboardConfig(hwid);
        if (session.stale()) co_return;
        if (!answer) co_return _halt(failedText);

        // Permission, then the settings.
        const bool prepared = co_await _engine.prepare();
        if (session.stale()) co_return;
        if (!prepared) co_return _halt(noPermissionText);
        const AppSettings settings = co_await _deps.settingsService.load();
        if (session.stale()) co_return;

        // The core, as the backend gave it.
        const qint64 secondsLeft = answer->secondsLeft;
        co_await _runCore(answer->config.toStdString(), coreOptionsOf(settings), CoreStart::fresh, false);
        if (session.stale()) co_return;

        // The end of the free time belongs to this session: a connect with the account, a disconnect
        // or a sign-out ends it with the session.
        const qint64 seconds = std::min<qint64>(secondsLeft, longestWait.count() / 1000);
        const Millis granted = seconds > 0 ? Millis(seconds * 1000) : timing::freeHourMinimum;
        _freeHourTimer = _deps.timers.after(granted, [this, session, expiredText] {
            startDetached(_endFreeHour(session, expiredText), "end of the free hour");
        });
    } catch (const RunAbandoned&) {
    } catch (...) {
        if (!session.stale()) _halt(errorText(std::current_exception()));
    }
}

QCoro::Task<> VpnController::_endFreeHour(RunToken session, QString expiredText) {
    if (session.stale()) co_return;
    // Ended as by a disconnect, with the reason shown.
    co_await _disconnect(expiredText);
}

QCoro::Task<QString> VpnController::_onboardHwid() {
    co_return co_await readOrCreateDeviceIdentifier(_deps.preferences);
}

}  // namespace veltvpn
