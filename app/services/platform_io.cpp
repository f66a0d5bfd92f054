/*
 * Gives the application its process plumbing: the platform VPN delegate, POSIX signals delivered
 * on the Qt event loop, child output split into lines, and coroutine waits on child processes.
 * Signals go through a self-pipe: the handler writes the signal number as one byte, and a socket
 * notifier reads those bytes on the event loop and notifies the listeners registered for that
 * number. A signal's handler is installed on its first watch, and the previous disposition is
 * restored when its last registration is cancelled. Process waits resume the coroutine from inside
 * the process signal's emission, or from a timer when a limit is given.
 */
#include "services/platform_io.h"

#include "services/desktop_vpn_engine.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <coroutine>
#include <csignal>
#include <map>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlatformIo, "veltvpn.platform.io")

namespace veltvpn {

// Only the timers seam is set; every other seam keeps the value a default-constructed
// DesktopVpnEngineSeams gives it.
std::unique_ptr<PlatformVpnDelegate> createPlatformDelegate(Timers* timers) {
    DesktopVpnEngineSeams seams;
    seams.timers = timers;
    return std::make_unique<DesktopVpnEngine>(std::move(seams));
}

// ---- Signals of the application process -------------------------------------------------------

namespace {

// Index 0 is the read end drained by the notifier and index 1 the write end used by the handler;
// both stay -1 until ensureSignalPipe succeeds.
int signalPipe[2] = {-1, -1};

// Runs inside the signal: only async-signal-safe calls.
extern "C" void forwardSignal(int signal) {
    // write may change errno, so it is saved and restored to keep the interrupted code's errno
    // intact. The signal number travels as one byte, and a write that fails on a full non-blocking
    // pipe is dropped.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Process-wide forwarding state: the listeners per signal number, the count of live watches per
// signal, and the disposition each signal had before its first watch.
struct SignalHub {
    QSocketNotifier* notifier = nullptr;
    std::map<int, Listeners<>> listeners;
    std::map<int, int> watchers;
    std::map<int, struct sigaction> previous;
};

// A function-local static, built on first use and shared by the notifier lambda, watch and the
// cancel lambdas.
SignalHub& hub() {
    static SignalHub instance;
    return instance;
}

// Runs its setup once; later calls return true as soon as the notifier exists. If the pipe cannot
// be made, it logs and returns false, and watch then hands out an empty registration.
bool ensureSignalPipe() {
    auto& h = hub();
    if (h.notifier) return true;
    if (::pipe(signalPipe) != 0) {
        qCWarning(lcPlatformIo) << "no pipe for signals:" << std::strerror(errno);
        return false;
    }
    // Close-on-exec keeps both ends out of child processes. Non-blocking stops the handler's write
    // from blocking on a full pipe, and lets the read loop end once the pipe is drained.
    for (int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Lives for the rest of the process, like the signal dispositions it serves.
    h.notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    // Reads up to 64 bytes at a time until read returns 0 or -1, then notifies in arrival order.
    // Two deliveries of the same signal notify its listeners twice; a byte with no listener entry
    // is skipped.
    QObject::connect(h.notifier, &QSocketNotifier::activated, [] {
        unsigned char bytes[64];
        ssize_t count = 0;
        while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i) {
                auto it = hub().listeners.find(bytes[i]);
                if (it != hub().listeners.end()) it->second.notify();
            }
        }
    });
    return true;
}

}  // namespace

// Example: two watches of SIGTERM install the handler once, as the count goes from 0 to 1 and then
// to 2. Cancelling both brings the count back to 0, and only then is the saved disposition put
// back.
Registration ProcessSignals::watch(int signal, std::function<void()> action) {
    if (!ensureSignalPipe()) return Registration();
    auto& h = hub();
    // With an empty mask, no other signal is blocked while the handler runs. SA_RESTART makes
    // system calls interrupted by the signal restart rather than fail with EINTR.
    if (h.watchers[signal]++ == 0) {
        struct sigaction handler {};
        handler.sa_handler = forwardSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        struct sigaction previous {};
        ::sigaction(signal, &handler, &previous);
        h.previous[signal] = previous;
    }
    // The listener registration is held by a shared pointer so the returned cancel lambda, which
    // may be copied, can still reach it.
    auto inner = std::make_shared<Registration>(h.listeners[signal].add(std::move(action)));
    return Registration([signal, inner] {
        inner->cancel();
        auto& h = hub();
        if (--h.watchers[signal] == 0) ::sigaction(signal, &h.previous[signal], nullptr);
    });
}

// ---- Output lines -------------------------------------------------------------------------------

QList<QByteArray> OutputLines::feed(const QByteArray& bytes) {
    // A line ends at LF, CR or CR LF, and empty lines are kept. _afterCarriageReturn persists
    // between calls: feeding "a\r" and then "\nb" yields ["a"], then nothing, and leaves "b"
    // pending.
    QList<QByteArray> lines;
    for (const char byte : bytes) {
        if (byte == '\n' && _afterCarriageReturn) {
            _afterCarriageReturn = false;  // the second half of CR LF
            continue;
        }
        _afterCarriageReturn = byte == '\r';
        if (byte == '\n' || byte == '\r') {
            lines.append(std::exchange(_pending, QByteArray()));
        } else {
            _pending.append(byte);
        }
    }
    return lines;
}

// Returns the unterminated trailing text, if any, and clears the CR state so an LF fed later
// counts as a line end of its own. Output that ended with a line break gives nullopt.
std::optional<QByteArray> OutputLines::finish() {
    _afterCarriageReturn = false;
    if (_pending.isEmpty()) return std::nullopt;
    return std::exchange(_pending, QByteArray());
}

// ---- Waiting on child processes -----------------------------------------------------------------

namespace {

// Resumes the awaiting coroutine inside the emission of a process signal once `done` holds, or when
// the time limit passes. QCoro's own signal awaiting resumes through the event queue, which lets the
// process's output and exit through before the coroutine has seen its start.
template <class Signal>
class ProcessWait {
public:
    // Without timers there is no time limit, and only the signal can resume; `limit` is read only
    // when `timers` is set.
    ProcessWait(QPointer<QProcess> process, Signal signal, bool (*done)(const QProcess&),
                std::shared_ptr<Timers> timers = nullptr, Millis limit = Millis(0))
        : _process(std::move(process)), _signal(signal), _done(done), _timers(std::move(timers)), _limit(limit) {}

    // The coroutine does not suspend at all when the process object is gone or the condition
    // already holds.
    bool await_ready() const { return !_process || _done(*_process); }

    // The state is shared by the signal lambda and the timer, so whichever fires first resumes.
    // The lambda checks the condition itself, because stateChanged or finished may be emitted
    // before the wanted state is reached.
    void await_suspend(std::coroutine_handle<> handle) {
        _state->handle = handle;
        auto state = _state;
        auto done = _done;
        QPointer<QProcess> process = _process;
        state->connection = QObject::connect(_process.data(), _signal, _process.data(), [state, done, process](auto&&...) {
            if (!process || done(*process)) state->resume();
        });
        if (_timers) state->timer = _timers->after(_limit, [state] { state->resume(); });
    }

    // True when the condition holds or the object is gone; false when only the time limit resumed
    // the wait.
    bool await_resume() const { return !_process || _done(*_process); }

private:
    struct State {
        std::coroutine_handle<> handle;
        bool resumed = false;
        QMetaObject::Connection connection;
        Registration timer;
        // The resumed flag lets only the first source resume; a later signal or timer does
        // nothing. Both sources are detached before handle.resume, so neither can call into a
        // coroutine that has already moved on.
        void resume() {
            if (std::exchange(resumed, true)) return;
            QObject::disconnect(connection);
            timer.cancel();
            handle.resume();
        }
    };

    QPointer<QProcess> _process;
    Signal _signal;
    bool (*_done)(const QProcess&);
    std::shared_ptr<Timers> _timers;
    Millis _limit;
    // Held by shared pointer so the lambdas keep it alive after the awaiter itself is gone.
    std::shared_ptr<State> _state = std::make_shared<State>();
};

bool leftStarting(const QProcess& process) { return process.state() != QProcess::Starting; }
bool notRunning(const QProcess& process) { return process.state() == QProcess::NotRunning; }

}  // namespace

// Resolves as soon as the process leaves Starting. It yields nothing only when the process reached
// Running; otherwise it yields an error text. Example: a missing program goes from Starting to
// NotRunning with FailedToStart, and its errorString is returned. The guard notices if the object
// was deleted during the wait.
QCoro::Task<std::optional<QString>> startProcess(QProcess& process) {
    process.start();
    QPointer<QProcess> guard(&process);
    co_await ProcessWait(guard, &QProcess::stateChanged, leftStarting);
    if (!guard || guard->error() == QProcess::FailedToStart || guard->state() != QProcess::Running)
        co_return guard ? guard->errorString() : QStringLiteral("process object gone");
    co_return std::nullopt;
}

// True when the process stops, or its object is gone, before `limit`; false on timeout. The
// process is left running either way.
QCoro::Task<bool> waitForExit(QPointer<QProcess> process, std::shared_ptr<Timers> timers, Millis limit) {
    co_return co_await ProcessWait(process, &QProcess::finished, notRunning, std::move(timers), limit);
}

// Runs a program with all three standard streams on the null device, and kills it if it outlives
// `limit`. The QProcess has no parent: it is deleted by deleteLater once finished is emitted, or
// below when it fails to start.
QCoro::Task<> runToEnd(QString program, QStringList arguments, std::shared_ptr<Timers> timers, Millis limit) {
    QPointer<QProcess> process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process.data(), &QProcess::finished, process.data(), &QObject::deleteLater);
    // A process that never started may never emit finished, so it is deleted here. The pointer is
    // checked because the object may already be gone.
    if (const auto failure = co_await startProcess(*process)) {
        if (process) process->deleteLater();
        co_return;
    }
    const bool exited = co_await waitForExit(process, timers, limit);
    if (!exited && process) process->kill();
}

}  // namespace veltvpn
