#pragma once

#include "services/diagnostics/diagnostics_report.h"

#include <QCoro/QCoroTask>

namespace veltvpn {

class AppGraph;

// Gathers what a diagnostics report shows, and the secrets it must not show, from the state graph,
// the keychain and the core's files. Everything here is read before the first await.
QCoro::Task<DiagnosticsSources> collectDiagnostics(AppGraph& graph);

// Writes the report readable by the user alone; false when it could not be written whole.
bool writeDiagnosticsFile(const QString& path, const QString& report);

// "veltvpn-diagnostics-20261216-1554.txt"
QString diagnosticsFileName();

}  // namespace veltvpn
