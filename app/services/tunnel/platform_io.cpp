#include "services/tunnel/platform_io.h"

#include "services/tunnel/desktop_vpn_engine.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>
#include <coroutine>
#include <csignal>
#include <map>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlatformIo, "veltvpn.platform.io")

namespace veltvpn {

std::unique_ptr<PlatformVpnDelegate> createPlatformDelegate(Timers* timers) {
    DesktopVpnEngineSeams seams;
    seams.timers = timers;
    return std::make_unique<DesktopVpnEngine>(std::move(seams));
}

// ---- Signals of the application process -------------------------------------------------------

namespace {

int signalPipe[2] = {-1, -1};

// Runs inside the signal: only async-signal-safe calls.
extern "C" void forwardSignal(int signal) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

struct SignalHub {
    QSocketNotifier* notifier = nullptr;
    std::map<int, Listeners<>> listeners;
    std::map<int, int> watchers;
    std::map<int, struct sigaction> previous;
};

SignalHub& hub() {
    static SignalHub instance;
    return instance;
}

bool ensureSignalPipe() {
    auto& h = hub();
    if (h.notifier) return true;
    if (::pipe(signalPipe) != 0) {
        qCWarning(lcPlatformIo) << "no pipe for signals:" << std::strerror(errno);
        return false;
    }
    for (int fd : signalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // Lives for the rest of the process, like the signal dispositions it serves.
    h.notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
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

Registration ProcessSignals::watch(int signal, std::function<void()> action) {
    if (!ensureSignalPipe()) return Registration();
    auto& h = hub();
    if (h.watchers[signal]++ == 0) {
        struct sigaction handler {};
        handler.sa_handler = forwardSignal;
        sigemptyset(&handler.sa_mask);
        handler.sa_flags = SA_RESTART;
        struct sigaction previous {};
        ::sigaction(signal, &handler, &previous);
        h.previous[signal] = previous;
    }
    auto inner = std::make_shared<Registration>(h.listeners[signal].add(std::move(action)));
    return Registration([signal, inner] {
        inner->cancel();
        auto& h = hub();
        if (--h.watchers[signal] == 0) ::sigaction(signal, &h.previous[signal], nullptr);
    });
}

// ---- Output lines -------------------------------------------------------------------------------

QList<QByteArray> OutputLines::feed(const QByteArray& bytes) {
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

std::optional<QByteArray> OutputLines::finish() {
    _afterCarriageReturn = false;
    if (_pending.isEmpty()) return std::nullopt;
    return std::exchange(_pending, QByteArray());
}

// ---- TCP ping -----------------------------------------------------------------------------------

namespace {

// The first of: the socket connects, it fails, the bound passes. Awaited once; the stopwatch starts
// with it, so it is made right before the connect begins. The socket's own signals resume the
// waiting coroutine from the event loop: it aborts the socket, which must not happen inside them.
class ConnectRace {
public:
    ConnectRace(QTcpSocket& socket, Timers& timers, Millis bound) : _socket(socket) {
        _stopwatch.start();
        _connected = QObject::connect(&socket, &QAbstractSocket::connected, [this] { _end(_stopwatch.elapsed(), true); });
        _failed = QObject::connect(&socket, &QAbstractSocket::errorOccurred, [this] { _end(std::nullopt, true); });
        _deadline = timers.after(bound, [this] { _end(std::nullopt, false); });
    }
    ~ConnectRace() { _stopListening(); }
    ConnectRace(const ConnectRace&) = delete;
    ConnectRace& operator=(const ConnectRace&) = delete;

    // `co_await race.ended()`: whole milliseconds until connected; none when it failed or ran out of time.
    auto ended() {
        struct Ended {
            ConnectRace& race;
            bool await_ready() const noexcept { return race._ended; }
            void await_suspend(std::coroutine_handle<> handle) { race._waiting = handle; }
            std::optional<qint64> await_resume() const noexcept { return race._elapsedMs; }
        };
        return Ended{*this};
    }

private:
    void _end(std::optional<qint64> elapsedMs, bool fromSocket) {
        if (_ended) return;
        _ended = true;
        _elapsedMs = elapsedMs;
        _stopListening();
        if (!_waiting) return;  // ended before the coroutine waited: it goes on at once
        const auto waiting = std::exchange(_waiting, {});
        if (fromSocket)
            QMetaObject::invokeMethod(&_socket, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        else
            waiting.resume();
    }
    void _stopListening() {
        QObject::disconnect(_connected);
        QObject::disconnect(_failed);
        _deadline.cancel();
    }

    QTcpSocket& _socket;
    QElapsedTimer _stopwatch;
    QMetaObject::Connection _connected;
    QMetaObject::Connection _failed;
    Registration _deadline;
    std::coroutine_handle<> _waiting;
    bool _ended = false;
    std::optional<qint64> _elapsedMs;
};

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<std::optional<int>> tcpPing(QString host, quint16 port, Timers& timers, Millis bound) {
    // Deleted later: the coroutine may resume inside an event the socket is handling.
    std::unique_ptr<QTcpSocket, DeleteLater> socket(new QTcpSocket());
    socket->setProxy(QNetworkProxy::NoProxy);  // the node itself, not whatever proxy the system names
    ConnectRace race(*socket, timers, bound);
    socket->connectToHost(host, port);
    const std::optional<qint64> elapsedMs = co_await race.ended();
    // Close at once without sending anything, or give up the attempt that ran out of time.
    socket->abort();
    if (!elapsedMs) co_return std::nullopt;
    co_return static_cast<int>(*elapsedMs);
}

}  // namespace veltvpn
