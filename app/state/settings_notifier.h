#pragma once

#include "base/run_guard.h"
#include "models/app_settings.h"
#include "base/state_holder.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace veltvpn {

class SettingsService;

// Holds the current settings: the defaults until the stored record has loaded, then each change
// once the store has taken it.
class SettingsNotifier : public StateHolder<AppSettings> {
public:
    // Starts loading at once; the service must outlive the notifier.
    explicit SettingsNotifier(SettingsService& service);
    ~SettingsNotifier() override;

    // Stores the value, then publishes it; a failed write changes nothing and reaches the caller.
    QCoro::Task<> setAutoConnect(bool value);
    QCoro::Task<> setLockServer(bool value);
    QCoro::Task<> setKillSwitch(bool value);
    QCoro::Task<> setAllowLocalNetwork(bool value);
    QCoro::Task<> setNotifications(bool value);
    QCoro::Task<> setExcludedApps(QSet<QString> apps);

private:
    QCoro::Task<> _loadStored();
    void _publishChange(const AppSettingsChanges& change);

    SettingsService& _service;
    bool _loading = true;
    // Changes stored while the first load was under way, kept over the loaded record.
    AppSettingsChanges _changedWhileLoading;
    Lifetime _lifetime;
};

}  // namespace veltvpn
