#pragma once

#include "services/tunnel/core_installer.h"

#include <memory>

namespace veltvpn {

// Where the macOS installer finds its system tools and puts the core; tests point these at stand-ins.
struct MacInstallerTools {
    QString installDir;  // empty: the build's core install directory
    QString osascript = QStringLiteral("/usr/bin/osascript");
    QString stat = QStringLiteral("/usr/bin/stat");
    QString shasum = QStringLiteral("/usr/bin/shasum");
    std::optional<QString> coreSha256;  // none: the build's pinned digest (empty when no core ships)
    QString shippedHelper;             // the firewall helper to install beside the core; empty: none ships
    std::optional<uint> helperUser;    // none: the user running the application
    std::shared_ptr<Timers> timers;  // null: timers of their own
};

// Keeps a root-owned, set-user-ID copy of the core, installed through the system's administrator dialog.
class MacCoreInstaller final : public CoreInstaller {
public:
    explicit MacCoreInstaller(MacInstallerTools tools = {});

    QCoro::Task<std::optional<QString>> ensurePrivilege(QString shippedPath) override;
    QCoro::Task<CoreInstallResult> ensureInstalled(QString shippedPath) override;
    QCoro::Task<bool> isCurrent(QString shippedPath) override;

    // The one-line shell command that installs `source`, keeping only a copy whose SHA-256 is `sha256Hex`,
    // and the AppleScript that runs it with a prompt.
    static QString installCommand(const QString& source, const QString& installDir, const QString& shasum,
                                  const QString& sha256Hex);
    static QString installScript(const QString& command);

    // The firewall helper: root's and set-user-ID (pfctl needs root), but it serves only the user named in
    // the file beside it, written in the same step, so another account cannot cut this user off.
    static constexpr const char* helperUserFile = "veltvpn-firewall.user";
    static QString helperInstallCommand(const QString& source, const QString& installDir, const QString& shasum,
                                        const QString& sha256Hex, uint user);

private:
    MacInstallerTools _tools;
};

}  // namespace veltvpn
