#include "services/tunnel/linux_core_installer.h"

#include "build_constants.h"
#include "models/user_error.h"
#include "services/firewall/helper_kill_switch.h"
#include "services/tunnel/linux_core_access.h"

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

// Installed for the group, whose membership the user's processes get only from the next login, and no
// entry of the user's own could be set.
QString awaitingLoginText(const QString& group) {
    return QStringLiteral("Ядро VPN установлено для группы ") + group +
           QStringLiteral(". Вы уже в ней, но группа действует только после нового входа: выйдите из системы и "
                          "войдите снова.");
}

// How far the installed core (and helper) are from what this client needs.
enum class InstallState {
    Current,
    // Current, and the user is listed in the group, but this session does not have it yet.
    AwaitsLogin,
    Outdated,
};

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

uint installingUser(const LinuxInstallerTools& tools) {
    return tools.user.value_or(::getuid());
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

QCoro::Task<InstallState> coreState(LinuxInstallerTools tools, QString source) {
    constexpr InstallState outdated = InstallState::Outdated;
    const QString installed = installedCorePath(tools.installDir);
    const QFileInfo info(installed);
    // The installed core exists.
    if (!info.exists()) co_return outdated;
    // Owned by root, in the core's group, and a plain file only they may run.
    if (info.ownerId() != 0) co_return outdated;
    const std::optional<gid_t> group = groupIdOf(tools.group);
    if (!group || info.groupId() != *group) co_return outdated;
    if (plainFileMode(installed) != mode_t(LinuxCoreInstaller::coreMode)) co_return outdated;
    // Carries the capabilities.
    if (!hasNetworkCapabilities(installed)) co_return outdated;
    // Same length; a different one needs no digest.
    if (fileLength(source) != info.size()) co_return outdated;
    // Same digest.
    const std::optional<QByteArray> sourceDigest = co_await sha256Of(source);
    if (!sourceDigest) throw std::runtime_error(("не удалось прочитать " + source).toStdString());
    const std::optional<QByteArray> installedDigest = co_await sha256Of(installed);
    if (!installedDigest || *installedDigest != *sourceDigest) co_return outdated;
    // The user can run it now: as root, through the group in this session, or through their own entry.
    const uint user = installingUser(tools);
    if (user == 0 || (user == ::getuid() && processHasGroup(*group)) || accessListLetsRun(installed, user)) {
        co_return InstallState::Current;
    }
    co_return listedInGroup(user, *group) ? InstallState::AwaitsLogin : outdated;
}

// The installed helper: the installing user's, mode 0500, CAP_NET_ADMIN, the same bytes as the shipped one.
QCoro::Task<bool> helperIsCurrent(LinuxInstallerTools tools) {
    const QString installed = installedFirewallHelperPath(tools.installDir);
    const QFileInfo info(installed);
    if (plainFileMode(installed) != mode_t(LinuxCoreInstaller::helperMode)) co_return false;
    if (info.ownerId() != installingUser(tools)) co_return false;
#ifdef __linux__
    if (!hasCapabilities(installed, 1u << CAP_NET_ADMIN)) co_return false;
#endif
    if (fileLength(tools.shippedHelper) != info.size()) co_return false;
    const std::optional<QByteArray> shippedDigest = co_await sha256Of(tools.shippedHelper);
    if (!shippedDigest) throw std::runtime_error(("не удалось прочитать " + tools.shippedHelper).toStdString());
    const std::optional<QByteArray> installedDigest = co_await sha256Of(installed);
    co_return installedDigest && *installedDigest == *shippedDigest;
}

// The core and, when one ships, the firewall helper. The polkit rule is not among them: polkit's rules
// directories are closed to other users, so the client cannot read it. It is written with every
// install, and an install before the rule existed left the core open to all (0755), which is outdated.
QCoro::Task<InstallState> installState(LinuxInstallerTools tools, QString source) {
    // Each answer awaited into a variable first: g++ 12 frees the awaited task early inside a condition.
    const InstallState core = co_await coreState(tools, source);
    if (core == InstallState::Outdated || tools.shippedHelper.isEmpty()) co_return core;
    const bool helper = co_await helperIsCurrent(tools);
    co_return helper ? core : InstallState::Outdated;
}

QCoro::Task<bool> allCurrent(LinuxInstallerTools tools, QString source) {
    const InstallState state = co_await installState(tools, source);
    co_return state == InstallState::Current;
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
    // The group first (made when missing, the user added unless listed already): the core is given to it.
    // Root needs neither the group nor an entry of its own.
    const uint user = installingUser(tools);
    const std::optional<gid_t> group = groupIdOf(tools.group);
    const std::optional<QByteArray> userName = user == 0 ? std::nullopt : userNameOf(user);
    const bool listed = group && listedInGroup(user, *group);
    QString command = LinuxCoreInstaller::groupCommand(tools.groupadd, tools.usermod, tools.group, !group,
                                                       userName && !listed ? QString::fromUtf8(*userName) : QString());
    const CoreAccess access{tools.group, user,
                            user != 0 && QFileInfo(tools.setfacl).isExecutable() ? tools.setfacl : QString()};
    command += LinuxCoreInstaller::installCommand(source, tools.installDir, tools.setcap, tools.sha256sum, sha256Hex,
                                                  access);
    // The firewall helper in the same prompt, pinned to the digest read before it.
    if (!tools.shippedHelper.isEmpty()) {
        command += QStringLiteral("; ") + LinuxCoreInstaller::helperInstallCommand(tools.shippedHelper, tools.installDir,
                                                                                  tools.setcap, tools.sha256sum,
                                                                                  helperSha256Hex, user);
    }
    // The rule that lets the group's core set the tunnel's DNS without a password.
    command += QStringLiteral("; ") + LinuxCoreInstaller::ruleCommand(tools.rulesDir,
                                                                     QString::fromUtf8(build::polkitRuleName),
                                                                     QString::fromUtf8(build::polkitRule));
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
        // Nothing to do when the installed core (and helper) are current; no prompt either when only a
        // new login is missing.
        const InstallState state = co_await installState(tools, source);
        if (state == InstallState::Current) co_return CoreInstallResult{{}, installed};
        if (state == InstallState::AwaitsLogin) co_return CoreInstallResult{awaitingLoginText(tools.group), {}};
        // The digest the copy must have: the build's, which the shipped file must match as well.
        const QString digest = expectedCoreDigest(tools.coreSha256.value_or(QString()), co_await shippedDigest(source));
        // The helper's copy must have the digest its shipped file has now.
        QString helperDigest;
        if (!tools.shippedHelper.isEmpty()) helperDigest = co_await shippedDigest(tools.shippedHelper);
        // Install, asking for the administrator password unless already root.
        if (const auto refused = co_await runInstallCommand(tools, source, digest, helperDigest))
            co_return CoreInstallResult{*refused, {}};
        // Only the result counts.
        const InstallState now = co_await installState(tools, source);
        if (now == InstallState::Current) co_return CoreInstallResult{{}, installed};
        if (now == InstallState::AwaitsLogin) co_return CoreInstallResult{awaitingLoginText(tools.group), {}};
        co_return CoreInstallResult{notAppliedText(installed), {}};
    } catch (...) {
        co_return CoreInstallResult{preparationPrefix + errorText(std::current_exception()), {}};
    }
}

}  // namespace

LinuxCoreInstaller::LinuxCoreInstaller(LinuxInstallerTools tools) : _tools(std::move(tools)) {
    if (_tools.installDir.isEmpty()) _tools.installDir = QString::fromUtf8(build::coreInstallDir);
    if (!_tools.coreSha256) _tools.coreSha256 = QString::fromUtf8(build::coreSha256);
    if (_tools.group.isEmpty()) _tools.group = QString::fromUtf8(build::coreGroup);
    if (_tools.rulesDir.isEmpty()) _tools.rulesDir = QString::fromUtf8(build::polkitRulesDir);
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
                                           const QString& sha256sum, const QString& sha256Hex, const CoreAccess& access) {
    // Ownership first: chown clears file capabilities. The user's entry is only a bridge until their next
    // login: without it the core is still installed, for the group.
    const QString staged = shellQuote(stagedCorePath(installDir));
    QString prepare = QStringLiteral("chown 0:") + shellQuote(access.group) + QLatin1Char(' ') + staged +
                      QStringLiteral(" && chmod 0") + QString::number(coreMode, 8) + QLatin1Char(' ') + staged +
                      QStringLiteral(" && ");
    if (!access.setfacl.isEmpty()) {
        prepare += QStringLiteral("{ ") + shellQuote(access.setfacl) + QStringLiteral(" -m u:") +
                   QString::number(access.user) + QStringLiteral(":r-x ") + staged + QStringLiteral(" || true; } && ");
    }
    prepare += shellQuote(setcap) + QLatin1Char(' ') + QLatin1String(capabilities) + QLatin1Char(' ') + staged +
               QStringLiteral(" && ");
    return stagedInstallCommand(source, installDir, shellQuote(sha256sum), sha256Hex, prepare);
}

QString LinuxCoreInstaller::groupCommand(const QString& groupadd, const QString& usermod, const QString& group,
                                         bool makeGroup, const QString& userName) {
    QString command;
    if (makeGroup) command += shellQuote(groupadd) + QStringLiteral(" --system ") + shellQuote(group) + QStringLiteral("; ");
    if (!userName.isEmpty()) {
        command += shellQuote(usermod) + QStringLiteral(" -a -G ") + shellQuote(group) + QStringLiteral(" -- ") +
                   shellQuote(userName) + QStringLiteral("; ");
    }
    return command;
}

QString LinuxCoreInstaller::ruleCommand(const QString& rulesDir, const QString& name, const QString& rule) {
    const QString staged = shellQuote(rulesDir + QStringLiteral("/.") + name + QStringLiteral(".new"));
    return QStringLiteral("mkdir -p ") + shellQuote(rulesDir) + QStringLiteral(" && rm -f ") + staged +
           QStringLiteral(" && printf '%s' ") + shellQuote(rule) + QStringLiteral(" > ") + staged +
           QStringLiteral(" && chmod 0644 ") + staged + QStringLiteral(" && mv -f ") + staged + QLatin1Char(' ') +
           shellQuote(rulesDir + QLatin1Char('/') + name) + QStringLiteral("; rm -f ") + staged + QStringLiteral("; true");
}

}  // namespace veltvpn
