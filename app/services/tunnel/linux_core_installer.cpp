#include "services/tunnel/linux_core_installer.h"

#include "build_constants.h"
#include "models/user_error.h"
#include "services/firewall/helper_kill_switch.h"

#include <QCoroTimer>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cstdint>
#include <exception>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/xattr.h>
#endif

namespace veltvpn {

namespace {

constexpr std::chrono::milliseconds toolLimit{60'000};
// The user may take a while over the password dialog.
constexpr std::chrono::milliseconds promptLimit{300'000};
// pkexec's answer when the user dismissed its dialog.
constexpr int pkexecDismissed = 126;
constexpr qint64 hashChunk = 1 << 20;

const QString cancelledText =
    QStringLiteral("Запрос прав отменён. Без пароля администратора VPN-туннель создать нельзя.");
const QString refusedPrefix = QStringLiteral("Не удалось получить права администратора: ");
const QString preparationPrefix = QStringLiteral("Ошибка подготовки ядра VPN: ");

QString notAppliedText(const QString& installed) {
    return QStringLiteral("Права не применились: ") + installed +
           QStringLiteral(" должен принадлежать root и иметь право cap_net_admin.");
}

bool runningAsRoot(const LinuxInstallerTools& tools) {
    return tools.isRoot ? tools.isRoot() : ::geteuid() == 0;
}

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) throw std::runtime_error(("нет файла " + path).toStdString());
    return info.size();
}

// True when the file carries at least the capabilities `needed` (a mask), raised at start.
bool hasCapabilities(const QString& path, std::uint32_t needed) {
#ifdef __linux__
    unsigned char data[XATTR_CAPS_SZ_3] = {};
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), "security.capability", data, sizeof data);
    if (size < static_cast<ssize_t>(XATTR_CAPS_SZ_1)) return false;
    auto word = [&data](int offset) {
        return std::uint32_t(data[offset]) | std::uint32_t(data[offset + 1]) << 8 |
               std::uint32_t(data[offset + 2]) << 16 | std::uint32_t(data[offset + 3]) << 24;
    };
    const std::uint32_t magic = word(0);
    const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
    if (revision != VFS_CAP_REVISION_1 && revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3) {
        return false;
    }
    if (!(magic & VFS_CAP_FLAGS_EFFECTIVE)) return false;
    return (word(4) & needed) == needed;
#else
    Q_UNUSED(path);
    Q_UNUSED(needed);
    return false;
#endif
}

bool hasNetworkCapabilities(const QString& path) {
#ifdef __linux__
    return hasCapabilities(path, (1u << CAP_NET_ADMIN) | (1u << CAP_NET_RAW));
#else
    return hasCapabilities(path, 0);
#endif
}

uint helperOwner(const LinuxInstallerTools& tools) {
    return tools.helperOwner.value_or(::getuid());
}

// The mode bits of a file, without following a symbolic link; none when it is not a plain file.
std::optional<mode_t> plainFileMode(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return status.st_mode & 07777;
}

// SHA-256 of a file, read in chunks with the event loop running in between; nothing when unreadable.
QCoro::Task<std::optional<QByteArray>> sha256Of(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    QByteArray chunk(hashChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(chunk.data(), chunk.size());
        if (read < 0) co_return std::nullopt;
        if (read == 0) break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  static_cast<unsigned long long>(read));
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    QByteArray digest(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256_final(&state, reinterpret_cast<unsigned char*>(digest.data()));
    co_return digest;
}

QCoro::Task<bool> linuxIsCurrent(LinuxInstallerTools tools, QString source) {
    const QString installed = installedCorePath(tools.installDir);
    const QFileInfo info(installed);
    // The installed core exists.
    if (!info.exists()) co_return false;
    // Owned by root.
    if (info.ownerId() != 0) co_return false;
    // Carries the capabilities.
    if (!hasNetworkCapabilities(installed)) co_return false;
    // Same length; a different one needs no digest.
    if (fileLength(source) != info.size()) co_return false;
    // Same digest.
    const std::optional<QByteArray> sourceDigest = co_await sha256Of(source);
    if (!sourceDigest) throw std::runtime_error(("не удалось прочитать " + source).toStdString());
    const std::optional<QByteArray> installedDigest = co_await sha256Of(installed);
    co_return installedDigest && *installedDigest == *sourceDigest;
}

// The installed helper: the installing user's, mode 0500, CAP_NET_ADMIN, the same bytes as the shipped one.
QCoro::Task<bool> helperIsCurrent(LinuxInstallerTools tools) {
    const QString installed = installedFirewallHelperPath(tools.installDir);
    const QFileInfo info(installed);
    if (plainFileMode(installed) != mode_t(LinuxCoreInstaller::helperMode)) co_return false;
    if (info.ownerId() != helperOwner(tools)) co_return false;
#ifdef __linux__
    if (!hasCapabilities(installed, 1u << CAP_NET_ADMIN)) co_return false;
#endif
    if (fileLength(tools.shippedHelper) != info.size()) co_return false;
    const std::optional<QByteArray> shippedDigest = co_await sha256Of(tools.shippedHelper);
    if (!shippedDigest) throw std::runtime_error(("не удалось прочитать " + tools.shippedHelper).toStdString());
    const std::optional<QByteArray> installedDigest = co_await sha256Of(installed);
    co_return installedDigest && *installedDigest == *shippedDigest;
}

// The core and, when one ships, the firewall helper.
QCoro::Task<bool> allCurrent(LinuxInstallerTools tools, QString source) {
    // Each answer awaited into a variable first: g++ 12 frees the awaited task early inside a condition.
    const bool core = co_await linuxIsCurrent(tools, source);
    if (!core) co_return false;
    if (tools.shippedHelper.isEmpty()) co_return true;
    const bool helper = co_await helperIsCurrent(tools);
    co_return helper;
}

// The digest of the shipped core as lower-case hex.
QCoro::Task<QString> shippedDigest(QString source) {
    const std::optional<QByteArray> digest = co_await sha256Of(source);
    if (!digest) throw std::runtime_error(("не удалось прочитать " + source).toStdString());
    co_return QString::fromLatin1(digest->toHex());
}

// Runs the install command as root: directly when already root, else through pkexec. An error text
// when the user or polkit refused, or when the copy was not the expected core.
QCoro::Task<std::optional<QString>> runInstallCommand(LinuxInstallerTools tools, QString source, QString sha256Hex,
                                                      QString helperSha256Hex) {
    const bool root = runningAsRoot(tools);
    if (!root && !QFileInfo(tools.pkexec).isExecutable()) {
        co_return refusedPrefix + QStringLiteral("не найден pkexec (") + tools.pkexec + QLatin1Char(')');
    }
    QString command =
        LinuxCoreInstaller::installCommand(source, tools.installDir, tools.setcap, tools.sha256sum, sha256Hex);
    // The firewall helper in the same prompt, pinned to the digest read before it.
    if (!tools.shippedHelper.isEmpty()) {
        command += QStringLiteral("; ") + LinuxCoreInstaller::helperInstallCommand(tools.shippedHelper, tools.installDir,
                                                                                  tools.setcap, tools.sha256sum,
                                                                                  helperSha256Hex, helperOwner(tools));
    }
    const QString program = root ? tools.shell : tools.pkexec;
    QStringList arguments{QStringLiteral("-c"), command};
    if (!root) arguments.prepend(tools.shell);
    const ToolRun prompt = co_await runTool(program, arguments, tools.timers, root ? toolLimit : promptLimit);
    if (prompt.standardError.contains(QLatin1String(digestMismatchMark))) co_return digestMismatchText();
    if (prompt.exitCode == 0) {
        // The command always ends well; what its steps said helps when the check that follows fails.
        if (!prompt.standardError.trimmed().isEmpty()) {
            qCWarning(lcCoreInstall) << "install command:" << prompt.standardError.trimmed();
        }
        co_return std::nullopt;
    }
    if (prompt.exitCode == pkexecDismissed) co_return cancelledText;
    QString error = prompt.standardError.trimmed();
    if (error.isEmpty()) error = QStringLiteral("pkexec завершился с кодом ") + QString::number(prompt.exitCode);
    co_return refusedPrefix + error;
}

QCoro::Task<CoreInstallResult> linuxEnsureInstalled(LinuxInstallerTools tools, QString source) {
    const QString installed = installedCorePath(tools.installDir);
    try {
        // Nothing to do when the installed core (and helper) are current.
        const bool current = co_await allCurrent(tools, source);
        if (current) co_return CoreInstallResult{{}, installed};
        // The digest the copy must have: the build's, which the shipped file must match as well.
        const QString digest = expectedCoreDigest(tools.coreSha256.value_or(QString()), co_await shippedDigest(source));
        // The helper's copy must have the digest its shipped file has now.
        QString helperDigest;
        if (!tools.shippedHelper.isEmpty()) helperDigest = co_await shippedDigest(tools.shippedHelper);
        // Install, asking for the administrator password unless already root.
        if (const auto refused = co_await runInstallCommand(tools, source, digest, helperDigest))
            co_return CoreInstallResult{*refused, {}};
        // Only the result counts.
        const bool installedNow = co_await allCurrent(tools, source);
        if (installedNow) co_return CoreInstallResult{{}, installed};
        co_return CoreInstallResult{notAppliedText(installed), {}};
    } catch (...) {
        co_return CoreInstallResult{preparationPrefix + errorText(std::current_exception()), {}};
    }
}

}  // namespace

LinuxCoreInstaller::LinuxCoreInstaller(LinuxInstallerTools tools) : _tools(std::move(tools)) {
    if (_tools.installDir.isEmpty()) _tools.installDir = QString::fromUtf8(build::coreInstallDir);
    if (!_tools.coreSha256) _tools.coreSha256 = QString::fromUtf8(build::coreSha256);
}

QCoro::Task<std::optional<QString>> LinuxCoreInstaller::ensurePrivilege(QString) {
    co_return std::nullopt;
}

QCoro::Task<CoreInstallResult> LinuxCoreInstaller::ensureInstalled(QString shippedPath) {
    return linuxEnsureInstalled(_tools, std::move(shippedPath));
}

QCoro::Task<bool> LinuxCoreInstaller::isCurrent(QString shippedPath) {
    return allCurrent(_tools, std::move(shippedPath));
}

QString LinuxCoreInstaller::helperInstallCommand(const QString& source, const QString& installDir,
                                                 const QString& setcap, const QString& sha256sum,
                                                 const QString& sha256Hex, uint owner) {
    // Ownership and mode first: chown clears file capabilities.
    const QString name = QLatin1String(firewallHelperName);
    const QString staged = shellQuote(stagedPathFor(installDir, name));
    const QString prepare = QStringLiteral("chown ") + QString::number(owner) + QStringLiteral(":0 ") + staged +
                            QStringLiteral(" && chmod 0500 ") + staged + QStringLiteral(" && ") + shellQuote(setcap) +
                            QLatin1Char(' ') + QLatin1String(helperCapabilities) + QLatin1Char(' ') + staged +
                            QStringLiteral(" && ");
    return stagedInstallCommandFor(name, source, installDir, shellQuote(sha256sum), sha256Hex, prepare);
}

QString LinuxCoreInstaller::installCommand(const QString& source, const QString& installDir, const QString& setcap,
                                           const QString& sha256sum, const QString& sha256Hex) {
    // Ownership first: chown clears file capabilities.
    const QString staged = shellQuote(stagedCorePath(installDir));
    const QString prepare = QStringLiteral("chown 0:0 ") + staged + QStringLiteral(" && chmod 0755 ") + staged +
                            QStringLiteral(" && ") + shellQuote(setcap) + QLatin1Char(' ') +
                            QLatin1String(capabilities) + QLatin1Char(' ') + staged + QStringLiteral(" && ");
    return stagedInstallCommand(source, installDir, shellQuote(sha256sum), sha256Hex, prepare);
}

}  // namespace veltvpn
