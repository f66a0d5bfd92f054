#pragma once

#include "base/process.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcCoreInstall)

namespace veltvpn {

// The answer of an install: exactly one of the two is set.
struct CoreInstallResult {
    std::optional<QString> error;  // ready to be shown to the user
    std::optional<QString> path;   // the installed core, the one to start
};

// Keeps a privileged copy of the shipped core installed, asking for administrator rights when needed.
class CoreInstaller {
public:
    virtual ~CoreInstaller() = default;
    // An error text, or nothing when the core may be installed and started.
    virtual QCoro::Task<std::optional<QString>> ensurePrivilege(QString shippedPath) = 0;
    // Installs the shipped core unless the installed one is current already.
    virtual QCoro::Task<CoreInstallResult> ensureInstalled(QString shippedPath) = 0;
    // True when the installed core is privileged and identical to the shipped one.
    virtual QCoro::Task<bool> isCurrent(QString shippedPath) = 0;
};

// The installer of the running platform: the macOS one on macOS, the Linux one elsewhere.
std::unique_ptr<CoreInstaller> createCoreInstaller();

// The shipped core: next to the application package, in its packaged assets, or under the working
// directory (a development run). `executableDir` is the resolved directory of the running executable;
// `platformFolder` is "macos" or "linux".
std::optional<QString> resolveCoreBinary(const QString& executableDir, const QString& workingDir,
                                         const QString& platformFolder);

// The folder of packaged assets next to the executable.
inline constexpr const char* packagedAssetsFolder = "app_assets";

// Shared by the installers.

// `text` as one word of a POSIX shell command: between single quotes, each inner quote written as '\''.
QString shellQuote(const QString& text);

// The installed core inside its directory.
QString installedCorePath(const QString& installDir);

}  // namespace veltvpn
