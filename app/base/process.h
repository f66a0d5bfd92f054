#pragma once

#include "base/timers.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace veltvpn {

// Starts `process` (program, arguments and environment already set) and waits until it runs or
// could not start; answers the error text of a failed start. The wait resumes inside Qt's own
// notification, before any output or exit of the process is delivered.
QCoro::Task<std::optional<QString>> startProcess(QProcess& process);

// Waits until `process` has exited (its `finished` handlers have run) or `limit` has passed on
// `timers`; true when it exited.
QCoro::Task<bool> waitForExit(QPointer<QProcess> process, std::shared_ptr<Timers> timers, Millis limit);

// Runs a program to its end, or kills it after `limit`; the exit status does not matter.
QCoro::Task<> runToEnd(QString program, QStringList arguments, std::shared_ptr<Timers> timers, Millis limit);

// What a finished external program left behind.
struct ToolRun {
    int exitCode = -1;  // -1 when it crashed
    QString standardOutput;
    QString standardError;
};

// Runs `program` directly (no shell) with `arguments` and no input, and waits at most `limit` on
// `timers` (null: timers of its own) for it. Throws when the program cannot be started or does not
// finish in time (it is killed then).
QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, std::shared_ptr<Timers> timers, Millis limit);
// The same, with `input` written to the program's standard input, which is closed after it.
QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, QByteArray input, std::shared_ptr<Timers> timers,
                             Millis limit);

}  // namespace veltvpn
