#pragma once

#include "models/app_settings.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace veltvpn {

// Reads the settings record from the preferences store and writes single fields back. Holds no state.
class SettingsService {
public:
    static constexpr const char* autoConnectKey = "setting_auto_connect";
    static constexpr const char* killSwitchKey = "setting_kill_switch";
    static constexpr const char* lockServerKey = "setting_lock_server";
    static constexpr const char* excludedAppsKey = "setting_excluded_apps";
    static constexpr const char* allowLocalNetworkKey = "setting_allow_local_network";
    static constexpr const char* notificationsKey = "setting_notifications";

    // A null store makes every operation fail with PreferencesError.
    explicit SettingsService(std::shared_ptr<Preferences> preferences);

    // Missing keys give the defaults; a value of the wrong type fails with PreferenceTypeError.
    QCoro::Task<AppSettings> load();
    QCoro::Task<> setAutoConnect(bool value);
    QCoro::Task<> setLockServer(bool value);
    QCoro::Task<> setKillSwitch(bool value);
    QCoro::Task<> setAllowLocalNetwork(bool value);
    QCoro::Task<> setNotifications(bool value);
    // Stored as a sorted list, so the same set is always the same text.
    QCoro::Task<> setExcludedApps(QSet<QString> apps);

private:
    std::shared_ptr<Preferences> _store() const;

    std::shared_ptr<Preferences> _preferences;
};

}  // namespace veltvpn
