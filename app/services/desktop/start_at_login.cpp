/*
 * Turns the start-at-login switch into a file. Enabling writes a desktop entry or a launch-agent
 * property list into the platform's directory, and disabling deletes it. The file's presence alone
 * is what isEnabled reports. forThisSystem records the running executable's path, and the entry
 * text embeds that path as it was when the switch was turned on. Both texts pass the hidden-start
 * argument after the program.
 */
#include "services/desktop/start_at_login.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace veltvpn {

namespace {

// A desktop entry's Exec argument: quoted, with the characters the desktop-entry format reserves escaped.
QString execArgument(const QString& argument) {
    // Escaping runs in two passes: first the Exec quoting, then the file's value escaping, which
    // doubles every backslash, including the ones the first pass added.
    QString escaped;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            escaped += QLatin1Char('\\');
        }
        escaped += c;
    }
    // A literal percent sign is doubled: single ones are field codes.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // Then the escape rules of the value itself apply to the whole line.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // For example, /opt/a$b becomes "/opt/a\\$b": the loop gives the dollar one backslash, and the
    // value pass doubles it. Likewise 50% becomes 50%%.
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

StartAtLogin::StartAtLogin(Kind kind, QString directory, QString program)
    : _kind(kind), _directory(std::move(directory)), _program(std::move(program)) {}

// Only macOS builds get a launch agent; every other build uses XDG autostart.
StartAtLogin StartAtLogin::forThisSystem() {
    const QString program = QCoreApplication::applicationFilePath();
#ifdef Q_OS_MACOS
    return StartAtLogin(Kind::launchAgent, QDir::homePath() + QStringLiteral("/Library/LaunchAgents"), program);
#else
    // $XDG_CONFIG_HOME/autostart, ~/.config/autostart without it.
    return StartAtLogin(Kind::xdgAutostart,
                        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart"),
                        program);
#endif
}

QString StartAtLogin::entryPath() const {
    // The launch agent's file is named after its label, so the file name and the Label inside it
    // agree.
    return QDir(_directory).filePath(_kind == Kind::xdgAutostart ? QStringLiteral("veltvpn.desktop")
                                                                 : QLatin1String(launchAgentLabel) + QStringLiteral(".plist"));
}

// Only existence counts, so an entry with stale contents, such as an old program path, still reads
// as enabled.
bool StartAtLogin::isEnabled() const { return QFile::exists(entryPath()); }

std::optional<QString> StartAtLogin::setEnabled(bool enabled) const {
    const QString path = entryPath();
    if (!enabled) {
        // Removing an entry that is already gone succeeds, so turning the switch off twice is
        // harmless.
        if (QFile::exists(path) && !QFile::remove(path)) return QStringLiteral("cannot remove ") + path;
        return std::nullopt;
    }
    // mkpath also succeeds when the directory already exists; it fails only when the directory
    // cannot be made.
    if (!QDir().mkpath(_directory)) return QStringLiteral("cannot create ") + _directory;
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry whole rather than half written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const QString text = _kind == Kind::xdgAutostart ? desktopEntryText(_program) : launchAgentText(_program);
    file.write(text.toUtf8());
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

// TryExec gets only the value-level backslash doubling, with no quotes or field-code escaping,
// because it holds a bare path rather than a command line.
QString StartAtLogin::desktopEntryText(const QString& program) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=VeltVPN\n"
                          "Comment=Start VeltVPN in the tray at login\n"
                          "Exec=") +
           execArgument(program) + QLatin1Char(' ') + QLatin1String(hiddenArgument) +
           // An entry left behind by a removed program is skipped rather than failing at every login.
           QStringLiteral("\nTryExec=") + QString(program).replace(QLatin1Char('\\'), QStringLiteral("\\\\")) +
           QStringLiteral("\n"
                          "Icon=veltvpn\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

// The program path goes through toHtmlEscaped so that &, < and > in it cannot break the XML. The
// label and the hidden argument are constants inserted as they are.
QString StartAtLogin::launchAgentText(const QString& program) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n"
                          "<dict>\n"
                          "    <key>Label</key>\n"
                          "    <string>") +
           QLatin1String(launchAgentLabel) +
           QStringLiteral("</string>\n"
                          "    <key>ProgramArguments</key>\n"
                          "    <array>\n"
                          "        <string>") +
           program.toHtmlEscaped() +
           QStringLiteral("</string>\n"
                          "        <string>") +
           QLatin1String(hiddenArgument) +
           QStringLiteral("</string>\n"
                          "    </array>\n"
                          "    <key>RunAtLoad</key>\n"
                          "    <true/>\n"
                          "    <key>ProcessType</key>\n"
                          "    <string>Interactive</string>\n"
                          "</dict>\n"
                          "</plist>\n");
}

}  // namespace veltvpn
