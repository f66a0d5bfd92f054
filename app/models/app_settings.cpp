/*
 * Builds a new settings record from this one, taking each field the changes set from them and
 * keeping every other field, so {.killSwitch = true} turns only the kill switch on.
 */
#include "models/app_settings.h"

namespace veltvpn {

AppSettings AppSettings::copyWith(const AppSettingsChanges& changes) const {
    return AppSettings{
        changes.autoConnect.value_or(autoConnect),
        changes.killSwitch.value_or(killSwitch),
        changes.lockServer.value_or(lockServer),
        changes.excludedApps.value_or(excludedApps),
        changes.allowLocalNetwork.value_or(allowLocalNetwork),
        changes.notifications.value_or(notifications),
    };
}

}  // namespace veltvpn
