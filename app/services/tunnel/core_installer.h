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

// The shipped core: next to the application package, in its packaged assets, or, for a development
// build only (no `workingDir` otherwise), under the working directory. A release build never takes a
// core from wherever it was started: a file planted there would be installed with administrator rights.
// `executableDir` is the resolved directory of the running executable; `platformFolder` is "macos" or "linux".
std::optional<QString> resolveCoreBinary(const QString& executableDir, const std::optional<QString>& workingDir,
                                         const QString& platformFolder);

// The folder of packaged assets next to the executable.
inline constexpr const char* packagedAssetsFolder = "app_assets";

// Shared by the installers.

// `text` as one word of a POSIX shell command: between single quotes, each inner quote written as '\''.
QString shellQuote(const QString& text);

// The installed core inside its directory.
QString installedCorePath(const QString& installDir);

// The SHA-256 the shipped core must have, as lower-case hex: the build's pinned digest, or else (a build
// without a shipped core) the digest the application read from the shipped file before asking for rights.
// Throws with the preparation error's detail when a pinned digest and the file disagree.
QString expectedCoreDigest(const QString& pinned, const QString& shippedDigest);

// The privileged shell steps shared by the installers. The shipped core is copied, without following a
// symbolic link, to a temporary name inside the install directory; only a plain file whose digest (by
// `digestCommand`, reading standard input) is `sha256Hex` goes on to `prepare` (owner, mode,
// capabilities, each step ending in "&&") and is then renamed into place. A copy that fails the check is
// removed and the command ends with the mismatch mark on standard error. Every other failure ends with
// status 0: the check that follows the command judges the result.
QString stagedInstallCommand(const QString& source, const QString& installDir, const QString& digestCommand,
                             const QString& sha256Hex, const QString& prepare);
// The same for another program installed beside the core under `name`.
QString stagedInstallCommandFor(const QString& name, const QString& source, const QString& installDir,
                                const QString& digestCommand, const QString& sha256Hex, const QString& prepare);

// The temporary name of the copy inside the install directory.
QString stagedCorePath(const QString& installDir);
QString stagedPathFor(const QString& installDir, const QString& name);

// What the install command prints when the copy is not the expected core.
inline constexpr const char* digestMismatchMark = "veltvpn-core-digest-mismatch";

// The user's text for a copy or a shipped core that is not the expected one.
QString digestMismatchText();

}  // namespace veltvpn
