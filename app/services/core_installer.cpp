#include "services/core_installer.h"

#include "services/linux_core_installer.h"
#include "services/mac_core_installer.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcCoreInstall, "veltvpn.core.install")

namespace veltvpn {

namespace {

// A killed program gets this long to go away before its QProcess is dropped.
constexpr std::chrono::milliseconds killGrace{2000};

std::runtime_error toolError(const QString& text) {
    return std::runtime_error(text.toStdString());
}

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
        // 1. The resources folder of the application package.
        executableDir + QStringLiteral("/../Resources/sing-box"),
        // 2. The packaged assets next to the executable.
        executableDir + QStringLiteral("/data/") + QLatin1String(packagedAssetsFolder) + assetPath,
        // 3. A development run from the source tree.
        workingDir + assetPath,
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return std::nullopt;
}

QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, std::chrono::milliseconds limit) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);

    // QCoro's own start waits out its whole time-out for a program that cannot start; the state change
    // arrives at once either way.
    if (process.state() == QProcess::Starting) {
        co_await qCoro(&process, &QProcess::stateChanged, limit);
    }
    if (process.error() == QProcess::FailedToStart || process.state() == QProcess::Starting) {
        throw toolError(QStringLiteral("не удалось запустить ") + program + QStringLiteral(": ") +
                        process.errorString());
    }

    // QCoro answers false also for a process that has already finished; only a running one timed out.
    const bool finished =
        process.state() == QProcess::NotRunning || co_await qCoro(process).waitForFinished(limit);
    if (!finished && process.state() != QProcess::NotRunning) {
        process.kill();
        co_await qCoro(process).waitForFinished(killGrace);
        throw toolError(program + QStringLiteral(" не ответил за ") +
                        QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                        QStringLiteral(" с"));
    }

    ToolRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    run.standardError = QString::fromUtf8(process.readAllStandardError());
    co_return run;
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
