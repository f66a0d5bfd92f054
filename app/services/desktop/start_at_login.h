#pragma once

#include <QString>

#include <optional>

namespace veltvpn {

// Starts VeltVPN hidden to the tray when the user logs in: an XDG autostart entry on Linux
// (~/.config/autostart/veltvpn.desktop), a LaunchAgent on macOS (~/Library/LaunchAgents). The file
// itself is the setting, so removing it by hand turns the switch off too. Off until the user turns it on.
class StartAtLogin {
public:
    enum class Kind { xdgAutostart, launchAgent };

    // `directory`: where the entry goes; `program`: the executable to start.
    StartAtLogin(Kind kind, QString directory, QString program);
    // This platform's kind, the user's directory for it and the running executable.
    static StartAtLogin forThisSystem();

    bool isEnabled() const;
    // Writes or removes the entry; the reason when that failed.
    std::optional<QString> setEnabled(bool enabled) const;
    QString entryPath() const;

    // The argument that starts VeltVPN to the tray without its window.
    static constexpr const char* hiddenArgument = "--hidden";
    static constexpr const char* launchAgentLabel = "app.veltvpn.desktop";

    static QString desktopEntryText(const QString& program);
    static QString launchAgentText(const QString& program);

private:
    Kind _kind;
    QString _directory;
    QString _program;
};

}  // namespace veltvpn
