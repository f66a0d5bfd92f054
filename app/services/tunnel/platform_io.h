#pragma once

#include "services/tunnel/platform_vpn.h"
#include "base/process.h"
#include "base/timers.h"
#include "base/registration.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace veltvpn {

// The delegate of the running platform: on the desktop, a new DesktopVpnEngine starting from the
// disconnected status. `timers` drives its waits; null gives it timers of its own.
std::unique_ptr<PlatformVpnDelegate> createPlatformDelegate(Timers* timers = nullptr);

// The application's own SIGINT and SIGTERM, delivered on the event loop of the thread that first
// watched (a self-pipe read by a socket notifier, so the handler itself does nothing unsafe).
class ProcessSignals {
public:
    // Runs `action` each time the application receives `signal` while the subscription lives.
    // When the last watcher of a signal goes, its earlier disposition comes back.
    static Registration watch(int signal, std::function<void()> action);
};

// Splits a byte stream into lines ended by a line feed, a carriage return, or both together.
class OutputLines {
public:
    // The lines these bytes complete, without their line breaks.
    QList<QByteArray> feed(const QByteArray& bytes);
    // The unfinished last line at the end of the stream, if any.
    std::optional<QByteArray> finish();

private:
    QByteArray _pending;
    bool _afterCarriageReturn = false;
};

// The system's connect time-out runs for minutes; a latency list needs its answer within seconds.
inline constexpr Millis tcpPingBound{3000};

// Milliseconds (whole) of a TCP connect to `host` (a name or an address; resolving it counts) and
// `port`; the connection is closed at once without sending anything. None on any failure, and when
// `bound` passes on `timers` first, which then aborts the attempt. `timers` must outlive the ping.
QCoro::Task<std::optional<int>> tcpPing(QString host, quint16 port, Timers& timers, Millis bound = tcpPingBound);

}  // namespace veltvpn
