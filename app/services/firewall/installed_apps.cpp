/*
 * Lists the applications installed on the machine so the user can pick one. On Linux, xdgDataDirs
 * gives the data directories in XDG order, and desktopEntryApps reads the [Desktop Entry] group of
 * each .desktop file in their applications folders through desktopEntry. It keeps visible
 * applications that have a name and a program, which programOf takes from Exec. On macOS,
 * bundleApps reads each bundle's Info.plist for its executable. Both lists end sorted
 * case-insensitively by name.
 */
#include "services/firewall/installed_apps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <algorithm>

namespace veltvpn {

namespace {

// The keys of the [Desktop Entry] group; later groups (actions) are not read.
QHash<QString, QString> desktopEntry(const QString& path) {
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // A second group header ends the read, so keys in the action groups that follow can
            // never override the entry. Groups before [Desktop Entry] are skipped until it
            // appears.
            if (inEntry) break;
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without '=' or starting with '=' (an empty key) is skipped.
        if (equals <= 0) continue;
        const QString key = line.left(equals).trimmed();
        // The first value of a key wins. Localized keys such as Name[fr] stay separate keys, so
        // "Name" is always the unlocalized one.
        if (!keys.contains(key)) keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

// The program an Exec line starts: its first word after any "env" and VAR=value prefix.
QString programOf(const QString& exec) {
    // Example: `env GDK_BACKEND=x11 "firefox" %u` skips "env", skips GDK_BACKEND=x11 as an
    // assignment, strips the quotes and answers firefox.
    const QStringList words = exec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    for (QString word : words) {
        word.remove(QLatin1Char('"'));
        if (word == QLatin1String("env") || assignment.match(word).hasMatch()) continue;
        return word;
    }
    // An empty Exec, or one made only of env and assignments, gives an empty program, and the
    // caller drops the entry.
    return {};
}

bool byName(const InstalledApp& a, const InstalledApp& b) {
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
}

}  // namespace

QStringList xdgDataDirs() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    if (system.isEmpty()) system = QStringLiteral("/usr/local/share:/usr/share");
    // The home directory always comes first. With neither variable set, the result is
    // [~/.local/share, /usr/local/share, /usr/share]; empty segments such as those of "a::b" are
    // dropped.
    return QStringList{home} + system.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

std::vector<InstalledApp> desktopEntryApps(const QStringList& dataDirs) {
    std::vector<InstalledApp> apps;
    QSet<QString> seen;
    for (const QString& dataDir : dataDirs) {
        const QDir dir(dataDir + QStringLiteral("/applications"));
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            // An entry of the same name earlier in the order hides this one, shown or not.
            if (seen.contains(file.fileName())) continue;
            // The name is marked before the file is read or checked, so a hidden, non-application
            // or unreadable copy earlier in the order still hides the later one.
            seen.insert(file.fileName());
            const QHash<QString, QString> entry = desktopEntry(file.filePath());
            if (entry.value(QStringLiteral("Type")) != QLatin1String("Application")) continue;
            if (entry.value(QStringLiteral("NoDisplay")) == QLatin1String("true")) continue;
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) continue;
            const QString program = programOf(entry.value(QStringLiteral("Exec")));
            const QString name = entry.value(QStringLiteral("Name"));
            if (program.isEmpty() || name.isEmpty()) continue;
            // The icon is passed through as written and may be empty.
            apps.push_back({name, program, entry.value(QStringLiteral("Icon"))});
        }
    }
    // Sorting after all directories are read makes the order depend on names alone. std::sort is
    // not stable, so names that differ only in case may come out in either order.
    std::sort(apps.begin(), apps.end(), byName);
    return apps;
}

std::vector<InstalledApp> bundleApps(const QString& folder) {
    std::vector<InstalledApp> apps;
    static const QRegularExpression executableKey(
        QStringLiteral("<key>CFBundleExecutable</key>\\s*<string>([^<]+)</string>"));
    for (const QFileInfo& bundle : QDir(folder).entryInfoList({QStringLiteral("*.app")}, QDir::Dirs, QDir::Name)) {
        QFile plist(bundle.filePath() + QStringLiteral("/Contents/Info.plist"));
        if (!plist.open(QIODevice::ReadOnly)) continue;
        // Info.plist is read as text. Only a CFBundleExecutable key followed directly by a
        // <string> element matches, and a bundle without such a match is left out.
        const QRegularExpressionMatch match = executableKey.match(QString::fromUtf8(plist.readAll()));
        if (!match.hasMatch()) continue;
        // The name is the bundle folder minus its last suffix ("My.Tool.app" gives "My.Tool"). The
        // executable path is built inside Contents/MacOS, and the icon field holds the bundle
        // path.
        apps.push_back({bundle.completeBaseName(),
                        bundle.filePath() + QStringLiteral("/Contents/MacOS/") + match.captured(1).trimmed(),
                        bundle.filePath()});
    }
    std::sort(apps.begin(), apps.end(), byName);
    return apps;
}

std::vector<InstalledApp> installedApps() {
#ifdef Q_OS_MACOS
    return bundleApps(QStringLiteral("/Applications"));
#else
    return desktopEntryApps(xdgDataDirs());
#endif
}

}  // namespace veltvpn
