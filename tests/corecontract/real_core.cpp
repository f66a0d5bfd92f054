/*
 * Finds the core binary for the contract tests by running the build script at most once per
 * process. Function-local statics cache either the path the script printed or its failure text,
 * and later calls return that cached result without running the script again.
 */
#include "real_core.h"

#include <QFileInfo>
#include <QProcess>

namespace veltvpn::test {

QString realCorePath(QString* error) {
    static QString path;
    static QString failure;
    if (path.isEmpty() && failure.isEmpty()) {
        QProcess build;
        build.start(QStringLiteral("bash"), {QStringLiteral(VELTVPN_BUILD_CORE_SCRIPT)});
        // A cold build takes minutes; the fixture test has built it before any test asks.
        if (!build.waitForFinished(20 * 60 * 1000)) build.kill();
        const QStringList lines =
            QString::fromUtf8(build.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Success needs a clean exit with code 0 and a last non-empty stdout line that names an
        // executable file. The failure text always starts with a fixed prefix, so it is never
        // empty and a failed build is not retried.
        if (build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0 && !lines.isEmpty() &&
            QFileInfo(lines.last()).isExecutable()) {
            path = lines.last();
        } else {
            failure = QStringLiteral("scripts/build-core failed: ") + QString::fromUtf8(build.readAllStandardError());
        }
    }
    if (error) *error = failure;
    return path;
}

}  // namespace veltvpn::test
