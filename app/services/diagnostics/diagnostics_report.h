#pragma once

#include "models/app_settings.h"
#include "models/vpn_status.h"

#include <QString>
#include <QStringList>

namespace veltvpn {

// Everything a diagnostics report is made of, gathered before it is written.
struct DiagnosticsSources {
    QString appVersion;
    QString system;
    VpnStatus status;
    AppSettings settings;
    QStringList coreLog;
    QStringList appLog;
    // Where secrets come from: they are never written, only looked for and replaced.
    QString token;
    QStringList configurations;  // core configurations (JSON texts) whose nodes must not show
};

// How many of the last log lines a report keeps, of each log.
inline constexpr int diagnosticsLogLines = 200;

// The report as text with every secret replaced by a placeholder: the token, sign-in codes, and the
// node addresses, identifiers, passwords and keys of the configurations; any UUID, code=… or bearer
// value wherever it stands.
QString buildDiagnosticsReport(const DiagnosticsSources& sources);

// Replaces the secrets in any text; the secrets are collected from the sources.
QString redactDiagnostics(QString text, const DiagnosticsSources& sources);

}  // namespace veltvpn
