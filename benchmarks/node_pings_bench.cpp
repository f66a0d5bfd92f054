// 500 TCP pings on one event loop, all started at once or a slice per millisecond: the batch's total
// time, its slowest ping and the longest stall of the event loop, seen by a 1 ms watchdog timer.
#include "base/detached_task.h"
#include "base/timers.h"
#include "services/tunnel/platform_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

using namespace veltvpn;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "node_pings_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A loopback listener that accepts and closes every connection on a thread of its own, so the
// event loop being measured carries only the pings.
class Acceptor {
public:
    Acceptor() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_fd, 1024) != 0 ||
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] {
            while (!_stopping) {
                const int connection = ::accept(_fd, nullptr, nullptr);
                if (connection >= 0) ::close(connection);
            }
        });
    }
    ~Acceptor() {
        _stopping = true;
        ::shutdown(_fd, SHUT_RDWR);  // wakes the blocked accept
        _thread.join();
        ::close(_fd);
    }
    quint16 port() const { return _port; }

private:
    int _fd = -1;
    quint16 _port = 0;
    std::atomic<bool> _stopping{false};
    std::thread _thread;
};

struct Batch {
    int pending = 0;
    int failed = 0;
    qint64 slowestMs = 0;
    double totalMs = 0;
    double longestStallMs = 0;
    QEventLoop* loop = nullptr;
    QElapsedTimer clock;
};

QCoro::Task<> pingOne(quint16 port, Timers& timers, Batch& batch) {
    const std::optional<int> ms = co_await tcpPing(QStringLiteral("127.0.0.1"), port, timers);
    if (ms)
        batch.slowestMs = std::max<qint64>(batch.slowestMs, *ms);
    else
        ++batch.failed;
    if (--batch.pending == 0) {
        batch.totalMs = static_cast<double>(batch.clock.nsecsElapsed()) / 1e6;
        batch.loop->quit();
    }
}

// Starts `count` pings, `slice` of them at a time with a 1 ms pause between slices.
QCoro::Task<> startPings(int count, int slice, quint16 port, Timers& timers, Batch& batch) {
    for (int started = 0; started < count; ++started) {
        if (started > 0 && started % slice == 0) co_await timers.sleep(Millis(1));
        startDetached(pingOne(port, timers, batch), "ping");
    }
}

Batch pingBatch(int count, int slice, quint16 port, Timers& timers) {
    QEventLoop loop;
    Batch batch;
    batch.pending = count;
    batch.loop = &loop;

    // Ticks every millisecond while the loop runs; a longer gap is time the loop was held up.
    QElapsedTimer sinceTick;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const double gapMs = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6 - 1.0;
        batch.longestStallMs = std::max(batch.longestStallMs, gapMs);
        sinceTick.start();
    });
    watchdog.start();
    sinceTick.start();

    batch.clock.start();
    startDetached(startPings(count, slice, port, timers, batch), "pings");
    loop.exec();
    return batch;
}

// Arguments: pings, pings started per millisecond.
void BM_NodePings(benchmark::State& state) {
    application();
    Acceptor acceptor;
    QtTimers timers;
    const int count = static_cast<int>(state.range(0));
    const int slice = static_cast<int>(state.range(1));
    double slowestMs = 0;
    double longestStallMs = 0;
    int failed = 0;
    for (auto _ : state) {
        const Batch batch = pingBatch(count, slice, acceptor.port(), timers);
        state.SetIterationTime(batch.totalMs / 1000.0);
        slowestMs = std::max(slowestMs, static_cast<double>(batch.slowestMs));
        longestStallMs = std::max(longestStallMs, batch.longestStallMs);
        failed += batch.failed;
    }
    state.counters["slowest_ping_ms"] = slowestMs;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["failed"] = failed;
}
BENCHMARK(BM_NodePings)
    ->ArgNames({"pings", "per_ms"})
    ->Args({500, 500})
    ->Args({500, 50})
    ->Args({500, 20})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
