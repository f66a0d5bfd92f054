#pragma once

#include "services/tunnel/singbox_migrate.h"

#include <QStringList>

#include <string>

namespace veltvpn {

// The user's choices that change the core configuration after it was fitted to the desktop.
struct CoreOptions {
    bool killSwitch = false;
    bool allowLocalNetwork = false;  // the firewall's concern; the configuration stays the same
    QStringList excludedApps;        // executable paths or process names that go direct

    bool operator==(const CoreOptions&) const = default;
};

enum class CorePlatform { linuxDesktop, macDesktop };

// With the kill switch on: the TUN inbound gets the interface name the firewall rules allow, and on Linux
// every socket of the core carries the mark the rules let out and is bound to the physical interface (no
// outbound routing mark or core redirect rules left to defeat that). With excluded applications: route
// rules, ahead of the others, send their traffic to the direct outbound (an existing one, or one added
// last), a path entry by its path and by its file name. Every other
// member stays as it was; with neither option the text comes back unchanged, as it does on any problem.
std::string applyCoreOptions(const std::string& migratedConfig, const CoreOptions& options);
std::string applyCoreOptions(const std::string& migratedConfig, const CoreOptions& options, CorePlatform platform);

// The name the written configuration gives the TUN on this platform (the kill switch's rules name it), or
// nothing when the core picks one itself.
QString fixedTunnelName(const CoreOptions& options);

// Excluded executables given by path, each as the file it leads to (links resolved), as the core compares
// them with a process's executable; names, and paths that lead nowhere, as they are.
QStringList resolveExcludedApps(const QStringList& excluded);

// The configuration as the desktop engine starts the core: the profile's text fitted to the desktop, then
// the options. The kill switch's rules are made from this same text (the control API's access aside).
std::string desktopCoreConfig(const std::string& config, const CoreOptions& options);
std::string desktopCoreConfig(const std::string& config, const CoreOptions& options, const ControlAccess& access);

}  // namespace veltvpn
