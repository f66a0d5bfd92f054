/*
 * Tests three tunnel helpers: OutputLines, ProcessSignals and tcpPing. OutputLines turns output
 * that arrives in arbitrary chunks into lines. ProcessSignals hands POSIX signals to each
 * registered watcher later, on the Qt event loop. tcpPing times a bare TCP connect and can be
 * given a bound. The ping tests run either on real Qt timers or on virtual time, and they count
 * this process's open sockets through /proc/self/fd to check that an aborted connect is closed.
 */
#include "services/tunnel/platform_io.h"

#include "fake_backend.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace veltvpn;
using namespace std::chrono_literals;

// Each case feeds its chunks in order to one fresh splitter. A carriage return at the end of a
// chunk can't end a line yet, because a line feed at the start of the next chunk joins it into one
// break: "a\r" then "\nb\n" gives only a and b.
TEST(OutputLinesTest, SplitsAtLineFeedCarriageReturnOrBothAcrossChunks) {
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
        std::optional<QByteArray> rest;
    };
    const std::vector<Case> cases{
        {"line feeds", {"a\nb\n"}, {"a", "b"}, std::nullopt},
        {"carriage returns", {"a\rb\r"}, {"a", "b"}, std::nullopt},
        {"both together are one break", {"a\r\nb\r\n"}, {"a", "b"}, std::nullopt},
        {"a pair split between chunks", {"a\r", "\nb\n"}, {"a", "b"}, std::nullopt},
        {"line feed then carriage return are two", {"a\n\rb\n"}, {"a", "", "b"}, std::nullopt},
        {"empty lines stay", {"\n\n"}, {"", ""}, std::nullopt},
        {"unfinished last line", {"a\nbc", "d"}, {"a"}, QByteArray("bcd")},
        {"bytes pass unchanged", {"\xff\xfe\n"}, {"\xff\xfe"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLines splitter;
        QList<QByteArray> lines;
        for (const auto& chunk : c.chunks) lines += splitter.feed(chunk);
        EXPECT_EQ(lines, c.lines);
        // finish hands back the unterminated tail, or nullopt when there is none, and the second
        // call checks that the tail comes out only once.
        EXPECT_EQ(splitter.finish(), c.rest);
        EXPECT_EQ(splitter.finish(), std::nullopt);
    }
}

TEST(ProcessSignalsTest, DeliversOnTheEventLoopAndRestoresTheDispositionAfterTheLastWatcher) {
    // Saved so the test can compare SIGUSR1's disposition after both watchers are gone with what
    // it was before.
    struct sigaction before {};
    ::sigaction(SIGUSR1, nullptr, &before);
    int first = 0, second = 0;
    {
        Registration a = ProcessSignals::watch(SIGUSR1, [&] { ++first; });
        Registration b = ProcessSignals::watch(SIGUSR1, [&] { ++second; });
        ::raise(SIGUSR1);
        EXPECT_EQ(first, 0);  // nothing runs inside the signal handler
        // One raise reaches both watchers of the same signal, but only once qWaitFor spins the
        // event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1 && second == 1; }, 2000));
        // After a is cancelled the signal still reaches b, so a cancelled watcher doesn't take the
        // handler away from the others.
        a.cancel();
        ::raise(SIGUSR1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return second == 2; }, 2000));
        EXPECT_EQ(first, 1);
    }
    struct sigaction after {};
    ::sigaction(SIGUSR1, nullptr, &after);
    // Leaving the block destroys both registrations, and the test expects that to put back the
    // handler saved at the start.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

namespace {

// Open sockets of this process.
int openSockets() {
    int count = 0;
    // Counts descriptors whose link target names a socket, which depends on Linux's /proc.
    for (const QFileInfo& entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        count += entry.symLinkTarget().contains(QStringLiteral("socket:")) ? 1 : 0;
    return count;
}

}  // namespace

TEST(TcpPingTest, RefusedPortIsNone) {
    QtTimers timers;
    // A port with no listener yields nullopt rather than a time.
    EXPECT_EQ(test::finish(tcpPing(QStringLiteral("127.0.0.1"), test::FakeBackend::closedPort(), timers)), std::nullopt);
}

TEST(TcpPingTest, ListeningPortAnswersItsConnectTimeAndIsLeftWithoutAByte) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::Any, 0));
    QtTimers timers;
    // Covers both a literal address and a name that must be resolved, and each must give a connect
    // time under a second.
    for (const QString host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        const std::optional<int> ms = test::finish(tcpPing(host, server.serverPort(), timers));
        ASSERT_TRUE(ms.has_value());
        EXPECT_GE(*ms, 0);
        EXPECT_LT(*ms, 1000);

        // The server side must then see the connection closed by the ping without a single byte
        // written.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 2000));
        QTcpSocket* accepted = server.nextPendingConnection();
        ASSERT_TRUE(accepted);
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted->state() == QAbstractSocket::UnconnectedState; }, 2000));
        EXPECT_EQ(accepted->readAll(), QByteArray());
    }
}

TEST(TcpPingTest, ConnectThatNeverCompletesIsAbortedWhenTheBoundPasses) {
    test::StalledListener stalled;
    test::VirtualTime time;
    const int before = openSockets();
    // The bound is given explicitly as 3000 ms, and on virtual time it can only pass when the test
    // advances the clock.
    test::Started ping(tcpPing(QStringLiteral("127.0.0.1"), stalled.port(), time, 3000ms));
    QCoreApplication::processEvents();
    // One more open socket shows the connect is still pending, not refused at once.
    EXPECT_EQ(openSockets(), before + 1);

    // At 2999 ms the ping is still waiting, and the final millisecond alone completes it, so the
    // bound ends at exactly 3000 ms.
    time.advance(2999ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ping.done());
    time.advance(1ms);
    ASSERT_TRUE(ping.done());
    EXPECT_EQ(ping.value(), std::nullopt);
    // The abort must close the socket and leave no timer pending on the virtual clock.
    EXPECT_EQ(openSockets(), before);
    EXPECT_EQ(time.pendingTimers(), 0);
}
