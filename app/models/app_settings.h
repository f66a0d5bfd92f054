#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace veltvpn {

struct AppSettingsChanges;

// The user's connection preferences. The default record is all off with no excluded applications.
struct AppSettings {
    bool autoConnect = false;
    bool killSwitch = false;  // only handed to the engine
    bool lockServer = false;
    QSet<QString> excludedApps;  // only read

    // A new record with the given fields replaced: settings.copyWith({.lockServer = true}).
    AppSettings copyWith(const AppSettingsChanges& changes) const;

    bool operator==(const AppSettings&) const = default;
};

// The fields copyWith replaces; absent ones keep their value.
struct AppSettingsChanges {
    std::optional<bool> autoConnect = std::nullopt;
    std::optional<bool> killSwitch = std::nullopt;
    std::optional<bool> lockServer = std::nullopt;
    std::optional<QSet<QString>> excludedApps = std::nullopt;
};

}  // namespace veltvpn
