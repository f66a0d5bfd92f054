#include "services/tunnel/core_installer.h"

#include "services/tunnel/linux_core_installer.h"
#include "services/tunnel/mac_core_installer.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcCoreInstall, "veltvpn.core.install")

namespace veltvpn {

namespace {

}  // namespace

std::unique_ptr<CoreInstaller> createCoreInstaller() {
#ifdef Q_OS_MACOS
    return std::make_unique<MacCoreInstaller>();
#else
    return std::make_unique<LinuxCoreInstaller>();
#endif
}

std::optional<QString> resolveCoreBinary(const QString& executableDir, const QString& workingDir,
                                         const QString& platformFolder) {
    const QString assetPath = QStringLiteral("/assets/bin/") + platformFolder + QStringLiteral("/sing-box");
    const QStringList candidates{
        // The resources folder of the application package.
        executableDir + QStringLiteral("/../Resources/sing-box"),
        // The packaged assets next to the executable.
        executableDir + QStringLiteral("/data/") + QLatin1String(packagedAssetsFolder) + assetPath,
        // A development run from the source tree.
        workingDir + assetPath,
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

QString shellQuote(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString installedCorePath(const QString& installDir) {
    return installDir + QStringLiteral("/sing-box");
}

}  // namespace veltvpn
