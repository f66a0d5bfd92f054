/*
 * Serves the settings screen's diagnostics export. collectDiagnostics reads the state graph, the
 * app log, the core's log and configuration file, then awaits the auth token and the stored
 * profile. writeDiagnosticsFile saves a finished report in one step through a temporary file, and
 * diagnosticsFileName stamps a name with the local time.
 */
#include "screens/settings/diagnostics_export.h"

#include "platform/path_lookup.h"
#include "platform/platform_registry.h"
#include "services/tunnel/desktop_vpn_engine.h"
#include "state/app_log.h"
#include "state/app_providers.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>

namespace veltvpn {

namespace {

QString readFile(const QString& path) {
    QFile file(path);
    // A missing or unreadable file yields an empty string, so the report is still built.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QString systemDescription() {
    return QStringLiteral("%1, kernel %2 %3, %4")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion(),
             QSysInfo::currentCpuArchitecture());
}

}  // namespace

QCoro::Task<DiagnosticsSources> collectDiagnostics(AppGraph& graph) {
    DiagnosticsSources sources;
    sources.appVersion = graph.currentValueOrNothing(appVersionProvider).value_or(QStringLiteral("unknown"));
    sources.system = systemDescription();
    sources.status = graph.read(vpnControllerProvider).state();
    sources.settings = graph.read(settingsProvider).state();
    sources.appLog = graph.read(appLogProvider).lines();
    // The core's log and the configuration it runs with sit in the private directory.
    auto paths = graph.platform().find<PathLookup>();
    // Without a registered PathLookup the default one gives the directory.
    const QString dir = paths ? paths->privateTempDir() : DefaultPathLookup().privateTempDir();
    sources.coreLog = readFile(dir + QLatin1Char('/') + QLatin1String(DesktopVpnEngine::logFileName))
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    sources.configurations << readFile(dir + QLatin1Char('/') + QLatin1String(DesktopVpnEngine::configFileName));
    AuthService& auth = graph.read(authServiceProvider);
    SecureStorageService& storage = graph.read(secureStorageProvider);
    const RunToken authAlive = auth.lifetime();

    // The secrets to look for: the token and the cached profile. A locked keychain leaves the
    // patterns alone to catch them.
    try {
        sources.token = (co_await auth.currentToken()).value_or(QString());
        // If the auth service's lifetime token went stale during the first await, storage is not
        // read and what was gathered so far is returned.
        if (authAlive.stale()) co_return sources;
        sources.configurations << (co_await storage.readConfig()).value_or(QString());
    } catch (const std::exception&) {
    }
    // A std::exception from either await is swallowed, leaving the token or the second
    // configuration unset, and the rest is still returned.
    co_return sources;
}

bool writeDiagnosticsFile(const QString& path, const QString& report) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = report.toUtf8();
    // A short write cancels, so an existing file at the path is not replaced by a partial report;
    // commit moves the temporary file into place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString diagnosticsFileName() {
    // Minute resolution: two exports in the same minute suggest the same name.
    return QStringLiteral("veltvpn-diagnostics-%1.txt")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmm")));
}

}  // namespace veltvpn
