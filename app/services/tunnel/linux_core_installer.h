#pragma once

#include "services/tunnel/core_installer.h"

#include <memory>

#include <functional>

namespace veltvpn {

// Where the Linux installer finds its tools and puts the core; tests point these at stand-ins.
struct LinuxInstallerTools {
    QString installDir;  // empty: the build's core install directory
    QString pkexec = QStringLiteral("/usr/bin/pkexec");
    QString shell = QStringLiteral("/bin/sh");
    QString setcap = QStringLiteral("/usr/sbin/setcap");
    QString sha256sum = QStringLiteral("/usr/bin/sha256sum");
    QString groupadd = QStringLiteral("/usr/sbin/groupadd");
    QString usermod = QStringLiteral("/usr/sbin/usermod");
    // Missing: the core is installed without the installing user's own entry, who then runs it from
    // their next login on, through the group.
    QString setfacl = QStringLiteral("/bin/setfacl");
    QString group;  // empty: the build's core group
    // Where the polkit rule for the core's DNS calls goes; empty: the build's, the administrator's rules
    // beside the package's (which belong to the package manager).
    QString rulesDir;
    std::optional<QString> coreSha256;  // none: the build's pinned digest (empty when no core ships)
    std::function<bool()> isRoot;  // empty: the effective user ID is 0
    QString shippedHelper;  // the firewall helper to install beside the core; empty: none ships
    // The installing user, who may run the core and owns the firewall helper; none: the user running
    // the application.
    std::optional<uint> user;
    std::shared_ptr<Timers> timers;  // null: timers of their own
};

// Who may run the installed core: root owns it, the group may run it, and so may `user` through an
// access-list entry set by `setfacl` (empty: none), since a user added to the group has it only in the
// processes of their next login.
struct CoreAccess {
    QString group;
    uint user = 0;
    QString setfacl;
};

// Keeps a root-owned copy of the core with the network capabilities a TUN needs, installed through
// pkexec (or directly when running as root). Capabilities rather than set-user-ID root: the core can
// then create the tunnel but cannot act as root otherwise. Only the core's group (and the installing
// user) may run it (mode 0750): anyone else starting it with a configuration of their own could take
// over the network. The same prompt makes the group, adds the user to it and writes the polkit rule that
// lets the group's core set the tunnel's DNS through systemd-resolved without a password.
class LinuxCoreInstaller final : public CoreInstaller {
public:
    explicit LinuxCoreInstaller(LinuxInstallerTools tools = {});

    QCoro::Task<std::optional<QString>> ensurePrivilege(QString shippedPath) override;
    QCoro::Task<CoreInstallResult> ensureInstalled(QString shippedPath) override;
    QCoro::Task<bool> isCurrent(QString shippedPath) override;

    // The capabilities the installed core carries, in setcap's notation, and its mode.
    static constexpr const char* capabilities = "cap_net_admin,cap_net_raw+ep";
    static constexpr uint coreMode = 0750;

    // The one-line shell command that installs `source` when run as root, keeping only a copy whose
    // SHA-256 is `sha256Hex`, for the group and user of `access`.
    static QString installCommand(const QString& source, const QString& installDir, const QString& setcap,
                                  const QString& sha256sum, const QString& sha256Hex, const CoreAccess& access);

    // The shell steps that make the group with `groupadd` (when `makeGroup`) and add `userName` to it with
    // `usermod` (when not empty). Their answers are not checked: the check after the install judges.
    static QString groupCommand(const QString& groupadd, const QString& usermod, const QString& group, bool makeGroup,
                                const QString& userName);

    // The shell steps that write `rule` into `rulesDir` under `name`, through a staged file.
    static QString ruleCommand(const QString& rulesDir, const QString& name, const QString& rule);

    // The firewall helper carries only this capability, and only its owner, the installing user, may run it
    // (mode 0500), so another account cannot cut this user off.
    static constexpr const char* helperCapabilities = "cap_net_admin+ep";
    static constexpr uint helperMode = 0500;
    static QString helperInstallCommand(const QString& source, const QString& installDir, const QString& setcap,
                                        const QString& sha256sum, const QString& sha256Hex, uint owner);

private:
    LinuxInstallerTools _tools;
};

}  // namespace veltvpn
