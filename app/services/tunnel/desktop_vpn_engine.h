#pragma once

#include "services/tunnel/core_installer.h"
#include "services/tunnel/platform_io.h"
#include "services/tunnel/platform_vpn.h"
#include "base/run_guard.h"
#include "base/timers.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace veltvpn {

// What the engine takes from its surroundings; tests replace each part.
struct DesktopVpnEngineSeams {
    Timers* timers = nullptr;                                  // null: timers of its own
    std::function<QString()> tempDir;                          // null: the private per-user directory
    std::function<std::optional<QString>()> resolveBinary;     // null: the shipped core's lookup
    std::shared_ptr<CoreInstaller> installer;                  // null: the platform's installer
    std::optional<bool> privilegedInstall;                     // null: as the build says
    std::function<void()> quitApplication;                     // null: leave the event loop with 0
    std::function<QCoro::Task<>()> clearCoreLeftovers;         // null: the firewall helper's, where installed
    std::function<bool(const QString&)> interfacePresent;      // null: the system's network interfaces
};

// Runs the sing-box core as a child process and reports what it does as statuses: installs the
// privileged core, writes the configuration and the log, starts, watches and stops the process.
class DesktopVpnEngine final : public QObject, public PlatformVpnDelegate {
    Q_OBJECT

public:
    static constexpr const char* configFileName = "veltvpn_singbox.json";
    static constexpr const char* logFileName = "veltvpn-singbox.log";
    // How long a core asked to end (SIGTERM) is given before it is killed: its orderly close takes its
    // tunnel's routes and rules away, and the core gives that up by itself after 10 s. A killed core leaves
    // them behind.
    static constexpr Millis coreCloseLimit{11'000};

    // The environment a core starts with: this process's, and the switches that let it take the
    // configuration fields it counts as deprecated.
    static QProcessEnvironment coreEnvironment();

    explicit DesktopVpnEngine(DesktopVpnEngineSeams seams = {});
    ~DesktopVpnEngine() override;

    VpnStatusStream& statusStream() override { return _statuses.stream(); }
    QCoro::Task<> start(std::string config, CoreOptions options = {}) override;
    QCoro::Task<std::optional<QString>> install() override;
    QCoro::Task<> stop() override;
    void dispose() override;
    QString controlSecret() const override { return _controlSecret; }

private:
    struct CoreRun;

    QCoro::Task<std::optional<QString>> _prepareExecutable(RunToken guard);
    QCoro::Task<CoreInstallResult> _installCore(RunToken guard);
    QCoro::Task<> _launchCore(RunToken guard, QString executable, std::string coreConfig);
    void _emit(VpnStatus status);
    void _pipe(const std::shared_ptr<CoreRun>& run, QProcess::ProcessChannel channel, const QString& prefix,
               bool captureError = false);
    void _line(const std::shared_ptr<CoreRun>& run, const QByteArray& bytes, const QString& prefix, bool captureError);
    void _onExit(const std::shared_ptr<CoreRun>& run, int exitCode, QProcess::ExitStatus exitStatus);
    static QString _humanError(const QString& text);
    void _closeLog();
    QString _tempDir() const;
    QCoro::Task<> _killStaleCores();
    void _installSignalHandlers();
    QCoro::Task<> _onAppTerminate();
    std::optional<QString> _resolveBinary() const;
    QCoro::Task<std::optional<QString>> _ensurePrivilege(QString path);
    QCoro::Task<CoreInstallResult> _ensureMacHelper(QString path);
    // SIGTERM, up to the close limit, SIGKILL, up to 2 s more. Touches nothing of the engine.
    static QCoro::Task<> _endProcess(std::shared_ptr<CoreRun> run, std::shared_ptr<Timers> timers);
    // A core that ended by a signal left its routing rules: they are taken away at once, and a start
    // waits until that is done, so that it never takes the new core's.
    void _clearLeftovers();
    QCoro::Task<> _leftoversCleared(RunToken guard);
    QCoro::Task<> _tunnelNameFree(RunToken guard, QString name);
    // Looks every `poll` while `holds` answers true, at most `limit` long.
    QCoro::Task<> _waitWhile(RunToken guard, std::function<bool()> holds, Millis limit, Millis poll);

    VpnStatusBroadcaster _statuses;
    std::shared_ptr<CoreRun> _process;
    // Cores a stop is still ending.
    std::vector<std::shared_ptr<CoreRun>> _ending;
    VpnStatus _status = disconnectedStatus;
    std::shared_ptr<QFile> _logSink;
    std::optional<QString> _lastError;
    // New at every start: only this client can steer its core, and no web page can.
    QString _controlSecret;
    Registration _sigintSubscription;
    Registration _sigtermSubscription;

    DesktopVpnEngineSeams _seams;
    std::shared_ptr<Timers> _timers;
    std::shared_ptr<CoreInstaller> _installer;
    // A new run for every start and stop, superseded by disposal: an older start that resumes stops.
    Lifetime _runs;
    bool _disposed = false;
    bool _terminating = false;
    std::shared_ptr<int> _clearingLeftovers = std::make_shared<int>(0);
};

}  // namespace veltvpn
