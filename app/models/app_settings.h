#pragma once

#include <QSet>
#include <QString>

#include <optional>

namespace veltvpn {

struct AppSettingsChanges;

// The user's preferences. The default record is all off with no excluded applications, except the
// notifications, which are on.
struct AppSettings {
    bool autoConnect = false;
    bool killSwitch = false;  // a firewall block while the tunnel is not up
    bool lockServer = false;
    QSet<QString> excludedApps;  // executable paths or process names that bypass the tunnel
    bool allowLocalNetwork = false;  // the kill switch lets the private ranges through
    bool notifications = true;       // tray messages while the window is hidden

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
    std::optional<bool> allowLocalNetwork = std::nullopt;
    std::optional<bool> notifications = std::nullopt;
};

}  // namespace veltvpn
