/*
 * Maps the fields of AppSettings to fixed preference keys. load starts from a default-built
 * AppSettings and overwrites each field that the store holds, reading the keys one after another;
 * each setter writes a single key. Every operation first takes the store through _store, so a null
 * one fails with PreferencesError before any access.
 */
#include "services/account/settings_service.h"

namespace veltvpn {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
}  // namespace

SettingsService::SettingsService(std::shared_ptr<Preferences> preferences) : _preferences(std::move(preferences)) {}

std::shared_ptr<Preferences> SettingsService::_store() const {
    if (!_preferences) throw PreferencesError(QStringLiteral("The preferences store is not available"));
    return _preferences;
}

// Each operation holds its own reference to the store, so nothing here touches `this` after a suspension.

QCoro::Task<AppSettings> SettingsService::load() {
    auto preferences = _store();
    AppSettings settings;
    // value_or falls back to the field's initial value, so a key that was never written keeps the
    // AppSettings default. If any read fails, load ends with that error and returns no partial
    // record.
    settings.autoConnect = (co_await preferences->getBool(key(autoConnectKey))).value_or(settings.autoConnect);
    settings.killSwitch = (co_await preferences->getBool(key(killSwitchKey))).value_or(settings.killSwitch);
    settings.lockServer = (co_await preferences->getBool(key(lockServerKey))).value_or(settings.lockServer);
    const auto excluded = co_await preferences->getStringList(key(excludedAppsKey));
    // The stored list becomes a set, so duplicates in stored data collapse into one entry; an
    // absent key leaves the default excludedApps.
    if (excluded) settings.excludedApps = QSet<QString>(excluded->cbegin(), excluded->cend());
    settings.allowLocalNetwork =
        (co_await preferences->getBool(key(allowLocalNetworkKey))).value_or(settings.allowLocalNetwork);
    settings.notifications = (co_await preferences->getBool(key(notificationsKey))).value_or(settings.notifications);
    co_return settings;
}

QCoro::Task<> SettingsService::setAutoConnect(bool value) {
    auto preferences = _store();
    co_await preferences->set(key(autoConnectKey), value);
}

QCoro::Task<> SettingsService::setLockServer(bool value) {
    auto preferences = _store();
    co_await preferences->set(key(lockServerKey), value);
}

QCoro::Task<> SettingsService::setKillSwitch(bool value) {
    auto preferences = _store();
    co_await preferences->set(key(killSwitchKey), value);
}

QCoro::Task<> SettingsService::setAllowLocalNetwork(bool value) {
    auto preferences = _store();
    co_await preferences->set(key(allowLocalNetworkKey), value);
}

QCoro::Task<> SettingsService::setNotifications(bool value) {
    auto preferences = _store();
    co_await preferences->set(key(notificationsKey), value);
}

QCoro::Task<> SettingsService::setExcludedApps(QSet<QString> apps) {
    auto preferences = _store();
    // A set has no defined order, so the list is sorted before writing: the set {"b", "a"} is
    // always stored as ["a", "b"].
    QStringList stored(apps.cbegin(), apps.cend());
    stored.sort();
    co_await preferences->set(key(excludedAppsKey), stored);
}

}  // namespace veltvpn
