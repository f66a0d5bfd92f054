#include "base/process.h"

#include <chrono>
#include <coroutine>
#include <stdexcept>

namespace veltvpn {

using namespace std::chrono_literals;

namespace {

// Resumes the awaiting coroutine inside the emission of a process signal once `done` holds, or when
// the time limit passes. QCoro's own signal awaiting resumes through the event queue, which lets the
// process's output and exit through before the coroutine has seen its start.
template <class Signal>
class ProcessWait {
public:
    ProcessWait(QPointer<QProcess> process, Signal signal, bool (*done)(const QProcess&),
                std::shared_ptr<Timers> timers = nullptr, Millis limit = Millis(0))
        : _process(std::move(process)), _signal(signal), _done(done), _timers(std::move(timers)), _limit(limit) {}

    bool await_ready() const { return !_process || _done(*_process); }

    void await_suspend(std::coroutine_handle<> handle) {
        _state->handle = handle;
        auto state = _state;
        auto done = _done;
        QPointer<QProcess> process = _process;
        state->connection = QObject::connect(_process.data(), _signal, _process.data(), [state, done, process](auto&&...) {
            if (!process || done(*process)) state->resume();
        });
        // A process object deleted meanwhile sends nothing more: the waiter must not wait for ever (its
        // frame, and all it holds, would never be freed).
        state->destroyed = QObject::connect(_process.data(), &QObject::destroyed, [state] { state->resume(); });
        if (_timers) state->timer = _timers->after(_limit, [state] { state->resume(); });
    }

    bool await_resume() const { return !_process || _done(*_process); }

private:
    struct State {
        std::coroutine_handle<> handle;
        bool resumed = false;
        QMetaObject::Connection connection;
        QMetaObject::Connection destroyed;
        Registration timer;
        void resume() {
            if (std::exchange(resumed, true)) return;
            QObject::disconnect(connection);
            QObject::disconnect(destroyed);
            timer.cancel();
            handle.resume();
        }
    };

    QPointer<QProcess> _process;
    Signal _signal;
    bool (*_done)(const QProcess&);
    std::shared_ptr<Timers> _timers;
    Millis _limit;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

bool leftStarting(const QProcess& process) { return process.state() != QProcess::Starting; }
bool notRunning(const QProcess& process) { return process.state() == QProcess::NotRunning; }

}  // namespace

QCoro::Task<std::optional<QString>> startProcess(QProcess& process) {
    process.start();
    QPointer<QProcess> guard(&process);
    co_await ProcessWait(guard, &QProcess::stateChanged, leftStarting);
    if (!guard || guard->error() == QProcess::FailedToStart || guard->state() != QProcess::Running)
        co_return guard ? guard->errorString() : QStringLiteral("process object gone");
    co_return std::nullopt;
}

QCoro::Task<bool> waitForExit(QPointer<QProcess> process, std::shared_ptr<Timers> timers, Millis limit) {
    co_return co_await ProcessWait(process, &QProcess::finished, notRunning, std::move(timers), limit);
}

QCoro::Task<> runToEnd(QString program, QStringList arguments, std::shared_ptr<Timers> timers, Millis limit) {
    QPointer<QProcess> process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process.data(), &QProcess::finished, process.data(), &QObject::deleteLater);
    if (const auto failure = co_await startProcess(*process)) {
        if (process) process->deleteLater();
        co_return;
    }
    const bool exited = co_await waitForExit(process, timers, limit);
    if (!exited && process) process->kill();
}

namespace {

// A killed program gets this long to go away before its QProcess is dropped.
constexpr Millis killGrace = 2000ms;

std::runtime_error toolError(const QString& text) { return std::runtime_error(text.toStdString()); }

QCoro::Task<ToolRun> runProgram(QString program, QStringList arguments, std::optional<QByteArray> input,
                                std::shared_ptr<Timers> timers, Millis limit);

}  // namespace

QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, std::shared_ptr<Timers> timers, Millis limit) {
    return runProgram(std::move(program), std::move(arguments), std::optional<QByteArray>(), std::move(timers), limit);
}

QCoro::Task<ToolRun> runTool(QString program, QStringList arguments, QByteArray input, std::shared_ptr<Timers> timers,
                             Millis limit) {
    return runProgram(std::move(program), std::move(arguments), std::optional<QByteArray>(std::move(input)),
                   std::move(timers), limit);
}

namespace {

QCoro::Task<ToolRun> runProgram(QString program, QStringList arguments, std::optional<QByteArray> input,
                                std::shared_ptr<Timers> timers, Millis limit) {
    if (!timers) timers = std::make_shared<QtTimers>();
    // On the heap and deleted later: Qt may still be inside the process's own signals when this resumes.
    std::unique_ptr<QProcess, void (*)(QProcess*)> process(new QProcess(), [](QProcess* p) { p->deleteLater(); });
    process->setProgram(program);
    process->setArguments(arguments);
    if (!input) process->setStandardInputFile(QProcess::nullDevice());
    if (const std::optional<QString> failure = co_await startProcess(*process))
        throw toolError(QStringLiteral("не удалось запустить ") + program + QStringLiteral(": ") + *failure);
    // Written whole into the pipe's buffer; the program reads it at its pace.
    if (input) {
        process->write(*input);
        process->closeWriteChannel();
    }

    // A program past its limit is killed and reported.
    if (!co_await waitForExit(process.get(), timers, limit)) {
        process->kill();
        co_await waitForExit(process.get(), timers, killGrace);
        throw toolError(program + QStringLiteral(" не ответил за ") +
                        QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                        QStringLiteral(" с"));
    }

    ToolRun run;
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.standardOutput = QString::fromUtf8(process->readAllStandardOutput());
    run.standardError = QString::fromUtf8(process->readAllStandardError());
    co_return run;
}

}  // namespace

}  // namespace veltvpn
