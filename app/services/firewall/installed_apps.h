#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace veltvpn {

// An application the user can send around the tunnel.
struct InstalledApp {
    QString name;        // as the desktop shows it
    QString executable;  // an absolute path, or a process name found through PATH
    QString icon;        // a theme icon name or an image path; may be empty

    bool operator==(const InstalledApp&) const = default;
};

// The applications of the desktop entries in the `applications` folder of each data directory, the first
// directory winning for an entry of the same name (the user's own comes first, as XDG orders them). Hidden
// entries, entries not shown in menus and anything but applications are left out. Sorted by name.
std::vector<InstalledApp> desktopEntryApps(const QStringList& dataDirs);
// The data directories in XDG order: $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS.
QStringList xdgDataDirs();

// The application bundles directly inside `folder` (macOS /Applications), sorted by name.
std::vector<InstalledApp> bundleApps(const QString& folder);

// The installed applications of the running platform.
std::vector<InstalledApp> installedApps();

}  // namespace veltvpn
