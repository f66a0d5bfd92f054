/*
 * Holds what the platform core installers share: choosing the installer, finding the shipped core,
 * shell quoting, install paths, and the privileged command that stages a file, checks it and puts
 * it in place. stagedInstallCommandFor copies the source to a hidden name inside the install
 * directory, checks that it is a plain file and not a link and has the expected SHA-256, runs the
 * prepare steps, and renames it over the installed name. expectedCoreDigest supplies the digest
 * that check compares against.
 */
#include "services/tunnel/core_installer.h"

#include "services/firewall/helper_kill_switch.h"
#include "services/tunnel/linux_core_installer.h"
#include "services/tunnel/mac_core_installer.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcCoreInstall, "veltvpn.core.install")

namespace veltvpn {

namespace {

const QString preparationPrefix = QStringLiteral("Ошибка подготовки ядра VPN: ");
const QString mismatchDetail = QStringLiteral("контрольная сумма sing-box не совпадает с ожидаемой");

}  // namespace

// The helper path is left empty when no file exists beside the executable, so the installer gets
// nothing to install for it.
std::unique_ptr<CoreInstaller> createCoreInstaller() {
    // The firewall helper ships beside the executable and is installed with the core.
    const QString helper = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(firewallHelperName);
    const QString shippedHelper = QFileInfo(helper).isFile() ? helper : QString();
#ifdef Q_OS_MACOS
    MacInstallerTools tools;
    tools.shippedHelper = shippedHelper;
    return std::make_unique<MacCoreInstaller>(std::move(tools));
#else
    LinuxInstallerTools tools;
    tools.shippedHelper = shippedHelper;
    return std::make_unique<LinuxCoreInstaller>(std::move(tools));
#endif
}

// Candidates are tried in order and the first regular file wins, with ".." resolved by cleanPath.
// Example: executableDir "/App/Contents/MacOS" gives "/App/Contents/Resources/sing-box".
std::optional<QString> resolveCoreBinary(const QString& executableDir, const std::optional<QString>& workingDir,
                                         const QString& platformFolder) {
    const QString assetPath = QStringLiteral("/assets/bin/") + platformFolder + QStringLiteral("/sing-box");
    QStringList candidates{
        // The resources folder of the application package.
        executableDir + QStringLiteral("/../Resources/sing-box"),
        // The packaged assets next to the executable.
        executableDir + QStringLiteral("/data/") + QLatin1String(packagedAssetsFolder) + assetPath,
    };
    // A development run from the source tree.
    if (workingDir) candidates.append(*workingDir + assetPath);
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

// Example: it's becomes 'it'\''s', which closes the quote, adds an escaped quote, and reopens it.
QString shellQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString installedCorePath(const QString& installDir) {
    return installDir + QStringLiteral("/sing-box");
}

QString stagedCorePath(const QString& installDir) {
    return stagedPathFor(installDir, QStringLiteral("sing-box"));
}

QString stagedPathFor(const QString& installDir, const QString& name) {
    // Example: "/opt/x" and "sing-box" give "/opt/x/.sing-box.new", a hidden name in the same
    // directory, so the final mv is a rename within one directory.
    return installDir + QStringLiteral("/.") + name + QStringLiteral(".new");
}

// An empty pinned digest returns the shipped digest unchanged, not lower-cased. Otherwise the two
// must match ignoring case, and the pinned digest is returned in lower case: "ABC1" against "abc1"
// gives "abc1".
QString expectedCoreDigest(const QString& pinned, const QString& shippedDigest) {
    if (pinned.isEmpty()) return shippedDigest;
    if (pinned.compare(shippedDigest, Qt::CaseInsensitive) != 0) throw std::runtime_error(mismatchDetail.toStdString());
    return pinned.toLower();
}

QString stagedInstallCommand(const QString& source, const QString& installDir, const QString& digestCommand,
                             const QString& sha256Hex, const QString& prepare) {
    return stagedInstallCommandFor(QStringLiteral("sing-box"), source, installDir, digestCommand, sha256Hex, prepare);
}

QString stagedInstallCommandFor(const QString& name, const QString& source, const QString& installDir,
                                const QString& digestCommand, const QString& sha256Hex, const QString& prepare) {
    const QString staged = shellQuote(stagedPathFor(installDir, name));
    // cp -RP copies a symbolic link as a link, which then fails the plain-file test.
    const QString copy = QStringLiteral("mkdir -p ") + shellQuote(installDir) + QStringLiteral(" && rm -rf ") + staged +
                         QStringLiteral(" && cp -RP ") + shellQuote(source) + QLatin1Char(' ') + staged;
    // The expected output is the hex, two spaces and "-", the line a sha256sum-style tool prints
    // for standard input. The staged copy must also exist and must not be a symbolic link.
    const QString check = QStringLiteral("[ -f ") + staged + QStringLiteral(" ] && [ ! -L ") + staged +
                          QStringLiteral(" ] && [ \"$(") + digestCommand + QStringLiteral(" < ") + staged +
                          QStringLiteral(")\" = ") + shellQuote(sha256Hex.toLower() + QStringLiteral("  -")) +
                          QStringLiteral(" ]");
    const QString place = prepare + QStringLiteral("mv -f ") + staged + QLatin1Char(' ') +
                          shellQuote(installDir + QLatin1Char('/') + name);
    // Exit status 3 is used only here, after the rejected copy has been removed.
    const QString refuse = QStringLiteral("rm -rf ") + staged + QStringLiteral("; echo ") +
                           QLatin1String(digestMismatchMark) + QStringLiteral(" >&2; exit 3");
    // The shape is: copy && if check; then place; else refuse; fi; rm staged; true. A failed copy
    // or placement still ends at the trailing rm and true, so the status is 0. After a successful
    // mv, the rm finds nothing to remove.
    return copy + QStringLiteral(" && if ") + check + QStringLiteral("; then ") + place + QStringLiteral("; else ") +
           refuse + QStringLiteral("; fi; rm -rf ") + staged + QStringLiteral("; true");
}

// The mismatch detail with the preparation prefix, the same detail expectedCoreDigest throws.
QString digestMismatchText() {
    return preparationPrefix + mismatchDetail;
}

}  // namespace veltvpn
