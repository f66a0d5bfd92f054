#include "services/tunnel/platform_io.h"

#include "services/tunnel/desktop_vpn_engine.h"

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

}  // namespace veltvpn
