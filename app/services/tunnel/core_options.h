#pragma once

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
// every socket of the core carries the mark the rules let out. With excluded applications: route rules, ahead
// of the others, send their traffic to the direct outbound (an existing one, or one added last). Every other
// member stays as it was; with neither option the text comes back unchanged, as it does on any problem.
std::string applyCoreOptions(const std::string& migratedConfig, const CoreOptions& options);
std::string applyCoreOptions(const std::string& migratedConfig, const CoreOptions& options, CorePlatform platform);

// The configuration as the desktop engine starts the core: the profile's text fitted to the desktop, then
// the options. The kill switch's rules are made from this same text.
std::string desktopCoreConfig(const std::string& config, const CoreOptions& options);

}  // namespace veltvpn
