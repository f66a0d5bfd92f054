/*
 * Publishes app settings: the defaults at first, then the loaded record, with each setter storing
 * through the service before publishing. Setters that finish during the first load are recorded in
 * _changedWhileLoading and laid over the loaded record, so an early change is not lost when the
 * load lands.
 */
#include "state/settings_notifier.h"

#include "base/detached_task.h"
#include "models/user_error.h"
#include "services/account/settings_service.h"
#include "state/pump_frame.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSettings, "veltvpn.settings")

namespace veltvpn {

SettingsNotifier::SettingsNotifier(SettingsService& service) : StateHolder(AppSettings{}), _service(service) {
    startDetached(_loadStored(), "loading the settings");
}

SettingsNotifier::~SettingsNotifier() = default;

QCoro::Task<> SettingsNotifier::_loadStored() {
    const RunToken run = _lifetime.token();
    try {
        auto loaded = co_await _service.load();
        // A stale token drops the result without touching the state or `_loading`.
        if (run.stale()) co_return;
        _loading = false;
        // Example: setKillSwitch(true) finishes first and publishes true on the defaults; a load
        // that then returns killSwitch false still ends with true.
        setState(loaded.copyWith(_changedWhileLoading));
        pumpFrame();
    } catch (...) {
        if (run.stale()) co_return;
        // Clearing `_loading` on failure too means later changes are no longer recorded for a
        // merge that will not come.
        _loading = false;
        // The defaults stay; readers that load afresh get the error themselves.
        qCWarning(lcSettings) << "settings could not be loaded:" << errorText(std::current_exception());
    }
}

QCoro::Task<> SettingsNotifier::setAutoConnect(bool value) {
    const RunToken run = _lifetime.token();
    // An exception from the service leaves this coroutine before publishing, so the state stays as
    // it was.
    co_await _service.setAutoConnect(value);
    if (run.stale()) co_return;
    _publishChange({.autoConnect = value});
}

QCoro::Task<> SettingsNotifier::setLockServer(bool value) {
    const RunToken run = _lifetime.token();
    co_await _service.setLockServer(value);
    if (run.stale()) co_return;
    _publishChange({.lockServer = value});
}

QCoro::Task<> SettingsNotifier::setKillSwitch(bool value) {
    const RunToken run = _lifetime.token();
    co_await _service.setKillSwitch(value);
    if (run.stale()) co_return;
    _publishChange({.killSwitch = value});
}

QCoro::Task<> SettingsNotifier::setAllowLocalNetwork(bool value) {
    const RunToken run = _lifetime.token();
    co_await _service.setAllowLocalNetwork(value);
    if (run.stale()) co_return;
    _publishChange({.allowLocalNetwork = value});
}

QCoro::Task<> SettingsNotifier::setNotifications(bool value) {
    const RunToken run = _lifetime.token();
    co_await _service.setNotifications(value);
    if (run.stale()) co_return;
    _publishChange({.notifications = value});
}

QCoro::Task<> SettingsNotifier::setExcludedApps(QSet<QString> apps) {
    const RunToken run = _lifetime.token();
    co_await _service.setExcludedApps(apps);
    if (run.stale()) co_return;
    // `apps` was taken by value, so the set published is the same one handed to the service.
    _publishChange({.excludedApps = apps});
}

void SettingsNotifier::_publishChange(const AppSettingsChanges& change) {
    // Only fields this change sets are copied, so a field recorded earlier is kept unless this
    // change sets it too.
    if (_loading) {
        if (change.autoConnect) _changedWhileLoading.autoConnect = change.autoConnect;
        if (change.lockServer) _changedWhileLoading.lockServer = change.lockServer;
        if (change.killSwitch) _changedWhileLoading.killSwitch = change.killSwitch;
        if (change.allowLocalNetwork) _changedWhileLoading.allowLocalNetwork = change.allowLocalNetwork;
        if (change.excludedApps) _changedWhileLoading.excludedApps = change.excludedApps;
        if (change.notifications) _changedWhileLoading.notifications = change.notifications;
    }
    setState(state().copyWith(change));
    pumpFrame();
}

}  // namespace veltvpn
