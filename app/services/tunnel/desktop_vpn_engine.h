#pragma once

#include "services/tunnel/core_installer.h"
#include "services/tunnel/platform_io.h"
#include "services/tunnel/platform_vpn.h"
#include "base/run_guard.h"
#include "base/timers.h"

#include <QFile>
#include <QObject>
#include <QProcess>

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
};

// Runs the sing-box core as a child process and reports what it does as statuses: installs the
// privileged core, writes the configuration and the log, starts, watches and stops the process.
class DesktopVpnEngine final : public QObject, public PlatformVpnDelegate {
    Q_OBJECT

public:
    static constexpr const char* configFileName = "veltvpn_singbox.json";
    static constexpr const char* logFileName = "veltvpn-singbox.log";

    explicit DesktopVpnEngine(DesktopVpnEngineSeams seams = {});
    ~DesktopVpnEngine() override;

    VpnStatusStream& statusStream() override { return _statuses.stream(); }
    QCoro::Task<> start(std::string config, CoreOptions options = {}) override;
    QCoro::Task<std::optional<QString>> install() override;
    QCoro::Task<> stop() override;
    void dispose() override;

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
    // SIGTERM, up to 3 s, SIGKILL, up to 2 s more. Touches nothing of the engine.
    static QCoro::Task<> _endProcess(std::shared_ptr<CoreRun> run, std::shared_ptr<Timers> timers);

    VpnStatusBroadcaster _statuses;
    std::shared_ptr<CoreRun> _process;
    // Cores a stop is still ending.
    std::vector<std::shared_ptr<CoreRun>> _ending;
    VpnStatus _status = disconnectedStatus;
    std::shared_ptr<QFile> _logSink;
    std::optional<QString> _lastError;
    Registration _sigintSubscription;
    Registration _sigtermSubscription;

    DesktopVpnEngineSeams _seams;
    std::shared_ptr<Timers> _timers;
    std::shared_ptr<CoreInstaller> _installer;
    // A new run for every start and stop, superseded by disposal: an older start that resumes stops.
    Lifetime _runs;
    bool _disposed = false;
    bool _terminating = false;
};

}  // namespace veltvpn
