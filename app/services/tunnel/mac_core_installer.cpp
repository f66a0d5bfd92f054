#include "services/tunnel/mac_core_installer.h"

#include "build_constants.h"
#include "models/user_error.h"
#include "services/firewall/helper_kill_switch.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

#include <unistd.h>

namespace veltvpn {

namespace {

constexpr std::chrono::milliseconds toolLimit{60'000};
// The user may take a while over the password dialog.
constexpr std::chrono::milliseconds promptLimit{300'000};

const QString promptText = QStringLiteral("VeltVPN нужно разрешение, чтобы создавать VPN-туннель.");
const QString cancelledText =
    QStringLiteral("Запрос прав отменён. Без пароля администратора VPN-туннель на Mac создать нельзя.");
const QString refusedPrefix = QStringLiteral("Не удалось получить права администратора: ");
const QString preparationPrefix = QStringLiteral("Ошибка подготовки ядра VPN: ");

QString notAppliedText(const QString& installed) {
    return QStringLiteral("Права не применились: ") + installed +
           QStringLiteral(" должен принадлежать root и иметь бит setuid.");
}

qint64 fileLength(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) throw std::runtime_error(("нет файла " + path).toStdString());
    return info.size();
}

// The digest shasum printed; it marks a file name with a backslash or line break by a leading backslash.
QString digestOf(const ToolRun& run) {
    QString token = run.standardOutput.split(QLatin1Char(' ')).first().trimmed();
    if (token.startsWith(QLatin1Char('\\'))) token.remove(0, 1);
    return token;
}

// The digest of the shipped core as lower-case hex.
QCoro::Task<QString> shippedDigest(MacInstallerTools tools, QString source) {
    const QStringList arguments{QStringLiteral("-a"), QStringLiteral("256"), source};
    const ToolRun run = co_await runTool(tools.shasum, arguments, tools.timers, toolLimit);
    const QString digest = digestOf(run).toLower();
    if (run.exitCode != 0 || digest.isEmpty()) throw std::runtime_error(("не удалось прочитать " + source).toStdString());
    co_return digest;
}

QCoro::Task<bool> macHelperIsCurrent(MacInstallerTools tools, QString source) {
    const QString installed = installedCorePath(tools.installDir);
    // The installed core exists.
    if (!QFileInfo::exists(installed)) co_return false;
    // Owner and mode, e.g. "0 4755".
    const QStringList statArguments{QStringLiteral("-f"), QStringLiteral("%u %Mp%Lp"), installed};
    const ToolRun status = co_await runTool(tools.stat, statArguments, tools.timers, toolLimit);
    if (status.exitCode != 0) co_return false;
    const QStringList parts = status.standardOutput.trimmed().split(QLatin1Char(' '));
    if (parts.size() != 2) co_return false;
    // Owned by root.
    if (parts[0] != QLatin1String("0")) co_return false;
    // Set-user-ID.
    if (!parts[1].startsWith(QLatin1Char('4'))) co_return false;
    // Same length; a different one needs no digest.
    if (fileLength(source) != fileLength(installed)) co_return false;
    // Both digests.
    const QStringList sourceArguments{QStringLiteral("-a"), QStringLiteral("256"), source};
    const ToolRun sourceDigest = co_await runTool(tools.shasum, sourceArguments, tools.timers, toolLimit);
    const QStringList installedArguments{QStringLiteral("-a"), QStringLiteral("256"), installed};
    const ToolRun installedDigest = co_await runTool(tools.shasum, installedArguments, tools.timers, toolLimit);
    if (sourceDigest.exitCode != 0 || installedDigest.exitCode != 0) co_return false;
    // Equal digests.
    const QString digest = digestOf(sourceDigest);
    co_return !digest.isEmpty() && digest == digestOf(installedDigest);
}

uint helperUser(const MacInstallerTools& tools) { return tools.helperUser.value_or(::getuid()); }

// The installed firewall helper: root's, set-user-ID, the shipped one's bytes, serving this user.
QCoro::Task<bool> firewallHelperIsCurrent(MacInstallerTools tools) {
    if (tools.shippedHelper.isEmpty()) co_return true;
    const QString installed = tools.installDir + QLatin1Char('/') + QLatin1String(firewallHelperName);
    if (!QFileInfo::exists(installed)) co_return false;
    const QStringList statArguments{QStringLiteral("-f"), QStringLiteral("%u %Mp%Lp"), installed};
    const ToolRun status = co_await runTool(tools.stat, statArguments, tools.timers, toolLimit);
    if (status.exitCode != 0 || status.standardOutput.trimmed() != QLatin1String("0 4755")) co_return false;
    if (fileLength(tools.shippedHelper) != fileLength(installed)) co_return false;
    // Each answer awaited into a variable first: g++ 12 frees the awaited task early inside a condition.
    const QString shipped = co_await shippedDigest(tools, tools.shippedHelper);
    const QString current = co_await shippedDigest(tools, installed);
    if (shipped != current) co_return false;
    QFile user(tools.installDir + QLatin1Char('/') + QLatin1String(MacCoreInstaller::helperUserFile));
    if (!user.open(QIODevice::ReadOnly)) co_return false;
    co_return user.readAll().trimmed() == QByteArray::number(helperUser(tools));
}

QCoro::Task<bool> allCurrent(MacInstallerTools tools, QString source) {
    const bool core = co_await macHelperIsCurrent(tools, source);
    if (!core) co_return false;
    const bool helper = co_await firewallHelperIsCurrent(tools);
    co_return helper;
}

QCoro::Task<CoreInstallResult> ensureMacHelper(MacInstallerTools tools, QString source) {
    const QString installed = installedCorePath(tools.installDir);
    try {
        // Nothing to do when the installed core (and helper) are current.
        const bool current = co_await allCurrent(tools, source);
        if (current) co_return CoreInstallResult{{}, installed};
        // The digest the copy must have: the build's, which the shipped file must match as well.
        const QString digest =
            expectedCoreDigest(tools.coreSha256.value_or(QString()), co_await shippedDigest(tools, source));
        QString command = MacCoreInstaller::installCommand(source, tools.installDir, tools.shasum, digest);
        // The firewall helper in the same prompt, pinned to the digest read before it.
        if (!tools.shippedHelper.isEmpty()) {
            const QString helperDigest = co_await shippedDigest(tools, tools.shippedHelper);
            command += QStringLiteral("; ") + MacCoreInstaller::helperInstallCommand(tools.shippedHelper, tools.installDir,
                                                                                    tools.shasum, helperDigest,
                                                                                    helperUser(tools));
        }
        // The command, wrapped in an AppleScript that asks for the administrator password.
        const QString script = MacCoreInstaller::installScript(command);
        // The system's password dialog.
        const QStringList arguments{QStringLiteral("-e"), script};
        const ToolRun prompt = co_await runTool(tools.osascript, arguments, tools.timers, promptLimit);
        if (prompt.standardError.contains(QLatin1String(digestMismatchMark))) co_return CoreInstallResult{digestMismatchText(), {}};
        if (prompt.exitCode != 0) {
            const QString error = prompt.standardError.trimmed();
            if (error.contains(QLatin1String("-128"))) co_return CoreInstallResult{cancelledText, {}};
            co_return CoreInstallResult{refusedPrefix + error, {}};
        }
        // The shell always ends well; only the result counts.
        const bool applied = co_await allCurrent(tools, source);
        if (applied) co_return CoreInstallResult{{}, installed};
        co_return CoreInstallResult{notAppliedText(installed), {}};
    } catch (...) {
        // Any failure on the way is a preparation error.
        co_return CoreInstallResult{preparationPrefix + errorText(std::current_exception()), {}};
    }
}

}  // namespace

MacCoreInstaller::MacCoreInstaller(MacInstallerTools tools) : _tools(std::move(tools)) {
    if (_tools.installDir.isEmpty()) _tools.installDir = QString::fromUtf8(build::coreInstallDir);
    if (!_tools.coreSha256) _tools.coreSha256 = QString::fromUtf8(build::coreSha256);
}

QCoro::Task<std::optional<QString>> MacCoreInstaller::ensurePrivilege(QString) {
    co_return std::nullopt;
}

QCoro::Task<CoreInstallResult> MacCoreInstaller::ensureInstalled(QString shippedPath) {
    return ensureMacHelper(_tools, std::move(shippedPath));
}

QCoro::Task<bool> MacCoreInstaller::isCurrent(QString shippedPath) {
    return allCurrent(_tools, std::move(shippedPath));
}

QString MacCoreInstaller::helperInstallCommand(const QString& source, const QString& installDir, const QString& shasum,
                                               const QString& sha256Hex, uint user) {
    // The user it serves first, so that no helper stands without its user.
    const QString userFile = shellQuote(installDir + QLatin1Char('/') + QLatin1String(helperUserFile));
    const QString serve = QStringLiteral("mkdir -p ") + shellQuote(installDir) + QStringLiteral(" && rm -f ") + userFile +
                          QStringLiteral(" && echo ") + QString::number(user) + QStringLiteral(" > ") + userFile +
                          QStringLiteral(" && chown root:wheel ") + userFile + QStringLiteral(" && chmod 0644 ") +
                          userFile + QStringLiteral(" && ");
    // Ownership first: chown clears the set-user-ID bit.
    const QString name = QLatin1String(firewallHelperName);
    const QString staged = shellQuote(stagedPathFor(installDir, name));
    const QString prepare = QStringLiteral("chown root:wheel ") + staged + QStringLiteral(" && chmod 4755 ") + staged +
                            QStringLiteral(" && { xattr -c ") + staged + QStringLiteral(" 2>/dev/null; true; } && ");
    return serve + stagedInstallCommandFor(name, source, installDir, shellQuote(shasum) + QStringLiteral(" -a 256"),
                                           sha256Hex, prepare);
}

QString MacCoreInstaller::installCommand(const QString& source, const QString& installDir, const QString& shasum,
                                         const QString& sha256Hex) {
    // Ownership first: chown clears the set-user-ID bit.
    const QString staged = shellQuote(stagedCorePath(installDir));
    const QString prepare = QStringLiteral("chown root:wheel ") + staged + QStringLiteral(" && chmod 4755 ") + staged +
                            QStringLiteral(" && { xattr -c ") + staged + QStringLiteral(" 2>/dev/null; true; } && ");
    return stagedInstallCommand(source, installDir, shellQuote(shasum) + QStringLiteral(" -a 256"), sha256Hex, prepare);
}

QString MacCoreInstaller::installScript(const QString& command) {
    QString literal = command;
    literal.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    literal.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("do shell script \"") + literal + QStringLiteral("\" with prompt \"") + promptText +
           QStringLiteral("\" with administrator privileges");
}

}  // namespace veltvpn
