// Switching location while connected, and the free hour.
#include "connection/vpn_controller.h"

#include "base/detached_task.h"
#include "connection/clash_api_service.h"
#include "connection/connection_timing.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/account/settings_service.h"
#include "services/backend/api_client.h"
#include "services/backend/device_identifier.h"
#include "services/tunnel/singbox_migrate.h"
#include "services/tunnel/vpn_engine.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcController, "veltvpn.controller")

namespace veltvpn {

QCoro::Task<> VpnController::selectLocation(std::optional<ServerLocation> location) {
    const RunToken owner = _generation.token();
    // Only the tag is carried across the awaits (g++ 12 destroys a class-type coroutine parameter
    // twice on some paths; moved from, the second time is harmless).
    const QString tag = location ? location->tag : QString();
    // The choice; without a wish to be connected it waits for the next start.
    _selectedLocation.set(std::move(location));
    if (!_wantConnected) co_return;

    // Whatever verification, monitoring or repair ran belongs to the old choice.
    _generation.supersede();
    _healthRuns.supersede();
    _healthTimer.cancel();
    _reconnectAttempts = 0;
    _publish(state().copyWith(VpnStage::connecting));

    // Switch the running core; a disconnect meanwhile ends it there.
    const bool switched = co_await _switchSelector(tag);
    if (owner.stale() || !_wantConnected) co_return;
    if (switched) {
        // The running core now matches the profile with this choice: the next refresh must not
        // restart it for the choice alone.
        if (_lastConfig) _lastConfig = _withLocation(_lastProfileConfig);
        startDetached(_verify(), "verification");
        co_return;
    }
    // Otherwise restart the core with the choice built in.
    co_await _reloadWithLocation(tag);
}

QCoro::Task<bool> VpnController::_switchSelector(QString tag) {
    const RunToken owner = _generation.token();
    ClashApiService& clash = _clash;
    const std::optional<QString> selector = co_await clash.selectorTag();
    if (owner.stale() || !selector) co_return false;
    // The location's node, or the automatic group.
    std::optional<QString> target = tag;
    if (tag.isEmpty()) target = co_await clash.autoGroupTag();
    if (owner.stale() || !target) co_return false;
    co_return co_await clash.selectOutbound(*selector, *target);
}

QCoro::Task<> VpnController::_reloadWithLocation(QString tag) {
    const RunToken owner = _generation.token();
    try {
        const ConfigResult result = co_await _freshConfig();
        if (owner.stale()) co_return;
        const AppSettings settings = co_await _settingsService.load();
        // A disconnect while the profile was fetched must not start a core again.
        if (owner.stale() || !_wantConnected) co_return;
        const std::string config = applySelectedLocation(result.config.toStdString(), tag.toStdString());
        co_await _engine.reloadConfig(config, settings.killSwitch);
        if (owner.stale()) co_return;
        // Recorded, or the refresh after the next verification would restart the core once more.
        _lastConfig = config;
        _lastProfileConfig = result.config;
        if (!_wantConnected) co_await _engine.stop();
    } catch (const RunAbandoned&) {
    } catch (...) {
        qCDebug(lcController).noquote() << QStringLiteral("selectLocation reload failed: ") +
                                               errorText(std::current_exception());
    }
}

QCoro::Task<> VpnController::connectOnboard(QString expiredText, QString failedText, QString noPermissionText) {
    const RunToken owner = _generation.token();
    // The wish, the automatic choice, and connecting.
    _wantConnected = true;
    _selectedLocation.set(std::nullopt);
    _publish(state().copyWith(VpnStage::connecting));
    try {
        // A free configuration for this device.
        const QString hwid = co_await _onboardHwid();
        if (owner.stale()) co_return;
        ApiClient& api = _api;
        const std::optional<OnboardConfig> answer = co_await api.fetchOnboardConfig(hwid);
        if (owner.stale()) co_return;
        if (!answer) co_return _fail(failedText);

        // Permission; a disconnect meanwhile starts nothing.
        const bool prepared = co_await _engine.prepare();
        if (owner.stale()) co_return;
        if (!prepared) co_return _fail(noPermissionText);
        if (!_wantConnected) co_return;

        // The core, as the backend gave it.
        co_await _engine.start(answer->config.toStdString());
        if (owner.stale()) co_return;
        if (!_wantConnected) {
            co_await _engine.stop();
            co_return;
        }

        // The end of the free time; a new free hour replaces the old timer.
        const qint64 seconds = std::min<qint64>(answer->secondsLeft, longestWait.count() / 1000);
        const Millis granted = seconds > 0 ? Millis(seconds * 1000) : timing::freeHourMinimum;
        _onboardTimer = _timers.after(granted, [this, expiredText] {
            startDetached(_endFreeHour(expiredText), "end of the free hour");
        });
    } catch (const RunAbandoned&) {
    } catch (...) {
        if (!owner.stale()) _fail(errorText(std::current_exception()));
    }
}

QCoro::Task<> VpnController::_endFreeHour(QString expiredText) {
    const RunToken owner = _generation.token();
    co_await disconnect();
    if (owner.stale()) co_return;
    _publish(state().copyWith(VpnStage::disconnected, std::nullopt, expiredText));
}

QCoro::Task<QString> VpnController::_onboardHwid() {
    co_return co_await readOrCreateDeviceIdentifier(_ref.graph().platform().find<Preferences>());
}

}  // namespace veltvpn
