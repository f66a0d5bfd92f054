#include "services/tunnel/desktop_vpn_engine.h"

#include "base/detached_task.h"
#include "build_constants.h"
#include "platform/path_lookup.h"
#include "services/tunnel/simulated_core.h"
#include "services/firewall/helper_kill_switch.h"
#include "services/tunnel/core_error_text.h"
#include "services/tunnel/core_options.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcEngine, "veltvpn.engine")

namespace veltvpn {

using namespace std::chrono_literals;

namespace {

// How long a started core must stay alive to count as connected.
constexpr Millis aliveWait = 900ms;
// After the orderly close's time, the hard kill.
constexpr Millis killGrace = 2000ms;
// pkill answers at once; the limit only keeps a hung tool from holding a start forever.
constexpr Millis staleKillLimit = 5000ms;

const QString binaryMissingText =
    QStringLiteral("sing-box бинарь не найден (assets/bin/<platform>/). См. NEEDED_FROM_OWNER.md");
const QString startFailedText = QStringLiteral("Не удалось запустить sing-box: ");
const QString exitCodeText = QStringLiteral("sing-box завершился с кодом ");
const QString autoLocation = QStringLiteral("Авто");

// They make the core accept configuration fields it treats as deprecated.
const char* const deprecatedFeatureVariables[] = {
    "ENABLE_DEPRECATED_LEGACY_DNS_FAKEIP_OPTIONS",
    "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS",
    "ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS",
    "ENABLE_DEPRECATED_TUN_ADDRESS_X",
    "ENABLE_DEPRECATED_GEOIP",
    "ENABLE_DEPRECATED_GEOSITE",
    "ENABLE_DEPRECATED_OUTBOUND_DNS_RULE_ITEM",
    "ENABLE_DEPRECATED_DESTINATION_ADDRESS_DNS_RULE_ITEM",
    "ENABLE_DEPRECATED_LEGACY_DOMAIN_STRATEGY_OPTIONS",
    "ENABLE_DEPRECATED_MISSING_DOMAIN_RESOLVER",
};

QString platformFolder() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

// Opens `path` for writing from its start, owner-only, refusing a planted symbolic link.
int openPrivate(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::fchmod(fd, 0600);  // a file left by an older run may be more open
    return fd;
}

// The configuration holds node credentials: it is never readable by anybody else.
void writePrivateFile(const QString& path, const std::string& text) {
    const int fd = openPrivate(path);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(written);
    }
    ::close(fd);
}

std::shared_ptr<QFile> openLog(const QString& path) {
    const int fd = openPrivate(path);
    if (fd < 0) {
        qCWarning(lcEngine) << "core log not written:" << path << std::strerror(errno);
        return nullptr;
    }
    auto file = std::make_shared<QFile>();
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

// The command line of a core started with this configuration, as an anchored extended regular
// expression for pkill: whatever the executable, its arguments are exactly "run -c <config>". An editor
// or a viewer that has the file open does not match.
QString coreCommandPattern(const QString& configPath) {
    static const QRegularExpression special(QStringLiteral("([\\\\^$.|?*+()\\[\\]{}])"));
    QString escaped = configPath;
    escaped.replace(special, QStringLiteral("\\\\1"));
    return QStringLiteral("^.+ run -c ") + escaped + QLatin1Char('$');
}

// The core colours its level words even into a pipe; the user is shown the words alone.
QString withoutTerminalEscapes(QString text) {
    static const QRegularExpression escape(QStringLiteral("\x1b\\[[0-9;]*[A-Za-z]"));
    return text.remove(escape);
}

bool interfacePresent(const QString& name) {
#ifdef Q_OS_LINUX
    return QFileInfo::exists(QStringLiteral("/sys/class/net/") + name);
#else
    Q_UNUSED(name);
    return false;
#endif
}

// 32 random bytes in hexadecimal, for the control API of one core run.
QString newControlSecret() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return QString::fromLatin1(hex);
}

bool isErrorLine(const QString& line) {
    return line.contains(QLatin1String("FATAL")) || line.contains(QLatin1String("ERROR")) ||
           line.contains(QLatin1String("panic"));
}

}  // namespace

// One start's core: the process (which deletes itself after its exit), whether that exit has been
// seen, the log it writes to and its partial output lines.
struct DesktopVpnEngine::CoreRun {
    QPointer<QProcess> process;
    bool exited = false;
    std::shared_ptr<QFile> logSink;
    OutputLines outLines;
    OutputLines errLines;
};

QProcessEnvironment DesktopVpnEngine::coreEnvironment() {
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : deprecatedFeatureVariables)
        environment.insert(QLatin1String(variable), QStringLiteral("true"));
    return environment;
}

DesktopVpnEngine::DesktopVpnEngine(DesktopVpnEngineSeams seams) : _seams(std::move(seams)) {
    if (_seams.timers) {
        _timers = std::shared_ptr<Timers>(std::shared_ptr<Timers>(), _seams.timers);  // not owned
    } else {
        _timers = std::make_shared<QtTimers>();
    }
    _installer = _seams.installer;
}

DesktopVpnEngine::~DesktopVpnEngine() { dispose(); }

QCoro::Task<> DesktopVpnEngine::start(std::string config, CoreOptions options) {
    if (_disposed) co_return;
    // A stop, a disposal or a newer start since this call began ends it without a word.
    const RunToken guard = _runs.newRun();

    // Report the start; the last core's error no longer counts.
    _emit(_status.copyWith(VpnStage::connecting));
    _lastError.reset();
    // A core of this engine that still runs is ended first, quietly, so that its exit cannot show
    // as a passing error while the new one starts; one that a stop is still ending is waited for:
    // two cores never run at once.
    if (auto previous = std::exchange(_process, nullptr)) {
        co_await _endProcess(previous, _timers);
        if (guard.stale()) co_return;
    }
    while (!_ending.empty()) {
        auto ending = _ending.front();
        co_await _endProcess(ending, _timers);
        if (guard.stale()) co_return;
        std::erase(_ending, ending);
    }
    co_await _leftoversCleared(guard);
    if (guard.stale()) co_return;

    const std::optional<QString> executable = co_await _prepareExecutable(guard);
    if (!executable || guard.stale()) co_return;

    // Cores left behind by an earlier run of the application go first.
    co_await _killStaleCores();
    if (guard.stale()) co_return;
    _installSignalHandlers();
    _controlSecret = newControlSecret();
    const ControlAccess access{_controlSecret.toStdString()};
    std::string coreConfig = desktopCoreConfig(config, options, access);
    // A tunnel named for the kill switch needs its name free: the last core's lingers for seconds.
    co_await _tunnelNameFree(guard, fixedTunnelName(options));
    if (guard.stale()) co_return;
    co_await _launchCore(guard, *executable, std::move(coreConfig));
}

QCoro::Task<std::optional<QString>> DesktopVpnEngine::_prepareExecutable(RunToken guard) {
    const CoreInstallResult installed = co_await _installCore(guard);
    if (guard.stale()) co_return std::nullopt;
    if (installed.error || !installed.path) {
        _emit(_status.copyWith(VpnStage::error, std::nullopt, installed.error.value_or(QString())));
        co_return std::nullopt;
    }
    co_return installed.path;
}

QCoro::Task<std::optional<QString>> DesktopVpnEngine::install() {
    if (_disposed) co_return std::nullopt;
    const RunToken alive = _runs.token();
    const CoreInstallResult installed = co_await _installCore(alive);
    if (alive.stale()) co_return std::nullopt;
    if (installed.error || !installed.path) co_return installed.error.value_or(binaryMissingText);
    co_return std::nullopt;
}

QCoro::Task<CoreInstallResult> DesktopVpnEngine::_installCore(RunToken guard) {
    // The shipped core must be there.
    const std::optional<QString> shipped = _resolveBinary();
    if (!shipped) co_return CoreInstallResult{binaryMissingText, std::nullopt};
    if (!_seams.privilegedInstall.value_or(build::privilegedInstall)) co_return CoreInstallResult{std::nullopt, shipped};

    // Administrator rights for the core (and the firewall's helper beside it), asked once.
    const std::optional<QString> refusal = co_await _ensurePrivilege(*shipped);
    if (guard.stale()) co_return CoreInstallResult{};
    if (refusal && !refusal->isEmpty()) co_return CoreInstallResult{refusal, std::nullopt};
    // The installed core is the one that runs, never the shipped one.
    co_return co_await _ensureMacHelper(*shipped);
}

QCoro::Task<> DesktopVpnEngine::_launchCore(RunToken guard, QString executable, std::string coreConfig) {
    // The rewritten configuration and a fresh log in the private directory.
    const QString tmp = _tempDir();
    if (!QDir().mkpath(tmp)) throw std::runtime_error("cannot create " + tmp.toStdString());
    const QString configPath = tmp + QLatin1Char('/') + QLatin1String(configFileName);
    writePrivateFile(configPath, coreConfig);
    const QString logPath = tmp + QLatin1Char('/') + QLatin1String(logFileName);
    auto run = std::make_shared<CoreRun>();
    run->logSink = openLog(logPath);
    _logSink = run->logSink;
    qCDebug(lcEngine).noquote() << QStringLiteral("[sing-box] лог: ") + logPath;

    // The process, with output and exit wired before the start; they act once the run is this
    // engine's core.
    auto* process = new QProcess();
    run->process = process;
    process->setProgram(executable);
    process->setArguments({QStringLiteral("run"), QStringLiteral("-c"), configPath});
    process->setProcessEnvironment(coreEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    _pipe(run, QProcess::StandardOutput, QStringLiteral("[sing-box]"));
    _pipe(run, QProcess::StandardError, QStringLiteral("[sing-box:err]"), true);
    connect(process, &QProcess::finished, this,
            [this, run](int exitCode, QProcess::ExitStatus exitStatus) { _onExit(run, exitCode, exitStatus); });
    connect(process, &QProcess::finished, process, &QObject::deleteLater);

    // Started, or the reason it could not be.
    const std::optional<QString> failure = co_await startProcess(*process);
    if (failure) {
        process->deleteLater();
        if (guard.ownerGone()) co_return;
        if (_logSink == run->logSink) _closeLog();
        if (guard.stale()) co_return;
        _emit(_status.copyWith(VpnStage::error, std::nullopt, startFailedText + *failure));
        co_return;
    }
    if (guard.stale()) {
        // Stopped or disposed while the process came up: it must not outlive this call.
        process->kill();
        co_return;
    }
    _process = run;

    // Alive long enough counts as connected; otherwise the exit handler or a stop has reported already.
    co_await _timers->sleep(aliveWait);
    if (guard.ownerGone()) co_return;
    if (!run->exited && _process == run) _emit(_status.copyWith(VpnStage::connected, autoLocation));
}

QCoro::Task<> DesktopVpnEngine::stop() {
    const RunToken guard = _runs.newRun();
    // Cleared first, so that the exit of the core stays silent; a start meanwhile waits for it.
    auto run = std::exchange(_process, nullptr);
    if (run) {
        _ending.push_back(run);
        co_await _endProcess(run, _timers);
        if (guard.ownerGone()) co_return;
        std::erase(_ending, run);
    }
    if (guard.ownerGone()) co_return;
    // A start that began meanwhile keeps its own log, and speaks for the engine now.
    if (!guard.stale() || (run && _logSink == run->logSink)) _closeLog();
    if (guard.stale()) co_return;
    _emit(disconnectedStatus);
}

void DesktopVpnEngine::dispose() {
    if (_disposed) return;
    _disposed = true;
    _runs.supersede();
    if (auto run = std::exchange(_process, nullptr)) _ending.push_back(run);
    for (const auto& run : std::exchange(_ending, {})) {
        if (!run->process || run->exited) continue;
        run->process->terminate();
        run->process->kill();
        // A killed core is gone at once: no stray process outlives the engine, and its process object is
        // released (deleteLater) rather than left waiting for an event loop that may not run again.
        run->process->waitForFinished(1000);
    }
    _sigintSubscription.cancel();
    _sigtermSubscription.cancel();
    _closeLog();
    _statuses.close();
}

void DesktopVpnEngine::_emit(VpnStatus status) {
    if (_disposed) return;
    _status = std::move(status);
    _statuses.add(_status);
}

void DesktopVpnEngine::_pipe(const std::shared_ptr<CoreRun>& run, QProcess::ProcessChannel channel,
                             const QString& prefix, bool captureError) {
    const bool isOutput = channel == QProcess::StandardOutput;
    const auto signal = isOutput ? &QProcess::readyReadStandardOutput : &QProcess::readyReadStandardError;
    connect(run->process.data(), signal, this, [this, run, isOutput, prefix, captureError] {
        if (!run->process) return;
        const QByteArray bytes = isOutput ? run->process->readAllStandardOutput() : run->process->readAllStandardError();
        auto& lines = isOutput ? run->outLines : run->errLines;
        for (const QByteArray& line : lines.feed(bytes)) _line(run, line, prefix, captureError);
    });
}

void DesktopVpnEngine::_line(const std::shared_ptr<CoreRun>& run, const QByteArray& bytes, const QString& prefix,
                             bool captureError) {
    // Malformed UTF-8 shows as replacement characters; the log keeps the bytes as they came.
    const QString line = QString::fromUtf8(bytes);
    qCDebug(lcEngine).noquote() << prefix + QLatin1Char(' ') + line;
    if (_logSink && _logSink == run->logSink) {
        _logSink->write(bytes);
        _logSink->write("\n", 1);
        _logSink->flush();
    }
    // Only the current core's lines describe its failure.
    if (captureError && _process == run && isErrorLine(line)) _lastError = withoutTerminalEscapes(line);
}

void DesktopVpnEngine::_onExit(const std::shared_ptr<CoreRun>& run, int exitCode, QProcess::ExitStatus exitStatus) {
    // A last line without a line break still counts.
    if (auto rest = run->outLines.finish()) _line(run, *rest, QStringLiteral("[sing-box]"), false);
    if (auto rest = run->errLines.finish()) _line(run, *rest, QStringLiteral("[sing-box:err]"), true);
    // Qt reports the signal of a crash as the exit code; a signal death counts as its negated number.
    const int code = exitStatus == QProcess::CrashExit ? -exitCode : exitCode;

    run->exited = true;
    if (exitStatus == QProcess::CrashExit) _clearLeftovers();
    // Only this run's own log: a newer start may have opened another one.
    if (_logSink && _logSink == run->logSink) _closeLog();
    // Only the current core's exit is reported; a clean exit is a disconnect.
    if (_process != run) return;
    _process.reset();
    if (code == 0) {
        _emit(_status.copyWith(VpnStage::disconnected));
        return;
    }
    // Otherwise the captured error line, or the exit code.
    const QString reason = _lastError.value_or(exitCodeText + QString::number(code));
    _emit(_status.copyWith(VpnStage::error, std::nullopt, _humanError(reason)));
}

QString DesktopVpnEngine::_humanError(const QString& text) { return humanCoreError(text); }

namespace {

// How long the helper may take over the rules; it answers at once.
constexpr Millis leftoverLimit = 10'000ms;
// How often a start looks whether the rules of a killed core are gone.
constexpr Millis leftoverPoll = 20ms;
// How long a start waits for the last core's tunnel name (seen: 4.7 to 4.9 s), and how often it looks.
constexpr Millis tunnelNameLimit = 10'000ms;
constexpr Millis tunnelNamePoll = 50ms;

// The helper that has the right to change the host's routing clears what a killed core left (Linux; on
// macOS the routes go with the core's utun).
QCoro::Task<> clearWithHelper(std::shared_ptr<Timers> timers) {
#ifdef Q_OS_LINUX
    const QString helper = installedFirewallHelperPath(QString::fromUtf8(build::coreInstallDir));
    if (!QFileInfo(helper).isExecutable()) co_return;
    const QStringList arguments{QStringLiteral("clear-core-rules")};
    co_await runToEnd(helper, arguments, timers, leftoverLimit);
#else
    Q_UNUSED(timers);
    co_return;
#endif
}

QCoro::Task<> clearCounted(std::function<QCoro::Task<>()> clear, std::shared_ptr<int> running) {
    ++*running;
    try {
        co_await clear();
    } catch (const std::exception& e) {
        qCWarning(lcEngine) << "the killed core's routing rules stay:" << e.what();
    }
    --*running;
}

}  // namespace

void DesktopVpnEngine::_clearLeftovers() {
    auto timers = _timers;
    std::function<QCoro::Task<>()> clear = _seams.clearCoreLeftovers;
    if (!clear) clear = [timers] { return clearWithHelper(timers); };
    startDetached(clearCounted(std::move(clear), _clearingLeftovers), "clearing a killed core's rules");
}

QCoro::Task<> DesktopVpnEngine::_tunnelNameFree(RunToken guard, QString name) {
    if (name.isEmpty()) co_return;
    // The kernel lets go of a closed TUN's name some seconds after its core ended; a core started before
    // that fails with "device or resource busy".
    std::function<bool(const QString&)> present = _seams.interfacePresent;
    if (!present) present = interfacePresent;
    // Named first: g++ 12 destroys a temporary made inside a co_await expression twice.
    const std::function<bool()> taken = [present, name] { return present(name); };
    co_await _waitWhile(guard, taken, tunnelNameLimit, tunnelNamePoll);
}

QCoro::Task<> DesktopVpnEngine::_leftoversCleared(RunToken guard) {
    auto running = _clearingLeftovers;
    const std::function<bool()> clearing = [running] { return *running > 0; };
    co_await _waitWhile(guard, clearing, leftoverLimit, leftoverPoll);
}

QCoro::Task<> DesktopVpnEngine::_waitWhile(RunToken guard, std::function<bool()> holds, Millis limit, Millis poll) {
    auto timers = _timers;
    for (Millis waited{0}; holds() && waited < limit; waited += poll) {
        co_await timers->sleep(poll);
        if (guard.stale()) co_return;
    }
}

void DesktopVpnEngine::_closeLog() {
    auto sink = std::exchange(_logSink, nullptr);
    if (!sink) return;
    sink->flush();
    sink->close();
}

QString DesktopVpnEngine::_tempDir() const {
    return _seams.tempDir ? _seams.tempDir() : DefaultPathLookup().privateTempDir();
}

QCoro::Task<> DesktopVpnEngine::_killStaleCores() {
    // Any core running this engine's configuration file, whichever run started it and wherever its
    // executable lies; nothing else that names the file.
    const QString pkill = QStandardPaths::findExecutable(QStringLiteral("pkill"));
    if (pkill.isEmpty()) co_return;
    const QString configPath = _tempDir() + QLatin1Char('/') + QLatin1String(configFileName);
    const QStringList arguments{QStringLiteral("-9"), QStringLiteral("-f"), coreCommandPattern(configPath)};
    co_await runToEnd(pkill, arguments, _timers, staleKillLimit);
}

void DesktopVpnEngine::_installSignalHandlers() {
    if (!_sigintSubscription.active())
        _sigintSubscription = ProcessSignals::watch(SIGINT, [this] { startDetached(_onAppTerminate(), "ending on a signal"); });
    if (!_sigtermSubscription.active())
        _sigtermSubscription = ProcessSignals::watch(SIGTERM, [this] { startDetached(_onAppTerminate(), "ending on a signal"); });
}

QCoro::Task<> DesktopVpnEngine::_onAppTerminate() {
    if (_terminating) co_return;
    _terminating = true;
    const RunToken guard = _runs.token();
    auto timers = _timers;
    auto quit = _seams.quitApplication;
    _runs.supersede();
    // Our own core: asked to end, and given the time to put the host's routing back; killed only after.
    auto run = std::exchange(_process, nullptr);
    if (run) co_await _endProcess(run, timers);
    // Any other core, then the application itself.
    if (!guard.ownerGone()) co_await _killStaleCores();
    if (quit) {
        quit();
    } else {
        QCoreApplication::exit(0);
    }
}

std::optional<QString> DesktopVpnEngine::_resolveBinary() const {
    if (_seams.resolveBinary) return _seams.resolveBinary();
    if (auto standIn = simulatedCore()) return standIn;
    const std::optional<QString> workingDir =
        build::coreFromWorkingDir ? std::optional<QString>(QDir::currentPath()) : std::nullopt;
    return resolveCoreBinary(QCoreApplication::applicationDirPath(), workingDir, platformFolder());
}

QCoro::Task<std::optional<QString>> DesktopVpnEngine::_ensurePrivilege(QString path) {
    if (!_installer) _installer = createCoreInstaller();
    auto installer = _installer;
    co_return co_await installer->ensurePrivilege(path);
}

QCoro::Task<CoreInstallResult> DesktopVpnEngine::_ensureMacHelper(QString path) {
    if (!_installer) _installer = createCoreInstaller();
    auto installer = _installer;
    co_return co_await installer->ensureInstalled(path);
}

QCoro::Task<> DesktopVpnEngine::_endProcess(std::shared_ptr<CoreRun> run, std::shared_ptr<Timers> timers) {
    QPointer<QProcess> process = run->process;
    if (!process || run->exited) co_return;
    process->terminate();
    if (co_await waitForExit(process, timers, coreCloseLimit)) co_return;
    if (process) process->kill();
    co_await waitForExit(process, timers, killGrace);  // a second time-out is let go
}

}  // namespace veltvpn
