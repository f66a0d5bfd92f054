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
    std::optional<QString> coreSha256;  // none: the build's pinned digest (empty when no core ships)
    std::function<bool()> isRoot;  // empty: the effective user ID is 0
    QString shippedHelper;  // the firewall helper to install beside the core; empty: none ships
    std::optional<uint> helperOwner;  // none: the user running the application
    std::shared_ptr<Timers> timers;  // null: timers of their own
};

// Keeps a root-owned copy of the core with the network capabilities a TUN needs, installed through
// pkexec (or directly when running as root). Capabilities rather than set-user-ID root: the core can
// then create the tunnel but cannot act as root otherwise.
class LinuxCoreInstaller final : public CoreInstaller {
public:
    explicit LinuxCoreInstaller(LinuxInstallerTools tools = {});

    QCoro::Task<std::optional<QString>> ensurePrivilege(QString shippedPath) override;
    QCoro::Task<CoreInstallResult> ensureInstalled(QString shippedPath) override;
    QCoro::Task<bool> isCurrent(QString shippedPath) override;

    // The capabilities the installed core carries, in setcap's notation.
    static constexpr const char* capabilities = "cap_net_admin,cap_net_raw+ep";

    // The one-line shell command that installs `source` when run as root, keeping only a copy whose
    // SHA-256 is `sha256Hex`.
    static QString installCommand(const QString& source, const QString& installDir, const QString& setcap,
                                  const QString& sha256sum, const QString& sha256Hex);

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
