/*
 * Exercises TrafficMonitor against a FakeTrafficFeed and a VirtualTime that serves as both its
 * clock and its timers. The connection stage is set by hand, and the core's run number is read
 * through a lambda. The tests check when the core's stream opens and closes: only while watched,
 * or briefly after a question. They also check how per-second points, gaps, totals and the session
 * start change through reconnects and disconnects, and what nextPoint and freshTotals answer.
 */
#include "connection/traffic_monitor.h"

#include "fake_traffic_feed.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace veltvpn::test {
namespace {

class TrafficMonitorTest : public ::testing::Test {
protected:
    // Only the stage changes. The tests read the monitor's reaction right after, without advancing
    // time.
    void setStage(VpnStage stage) { connection.set(connection.state().copyWith(stage)); }
    // One figure a second, as the core sends them.
    void stream(int seconds, TrafficRates rates) {
        // Each figure is pushed after a one-second advance, so consecutive points land 1000 ms
        // apart.
        for (int second = 0; second < seconds; ++second) {
            time.advance(1s);
            feed.push(rates);
        }
    }
    const TrafficReport& report() const { return monitor.state(); }

    VirtualTime time;
    FakeTrafficFeed feed{time};
    SettableValue<VpnStatus> connection{disconnectedStatus};
    // Raising this between stages stands for a restarted core, and the monitor then begins a new
    // session.
    quint64 coreRun = 1;
    // time is passed twice: once as the clock and once as the timers.
    TrafficMonitor monitor{time, time, feed, connection, [this] { return coreRun; }};
};

TEST_F(TrafficMonitorTest, NothingIsAskedOfTheCoreWhileNobodyWatches) {
    setStage(VpnStage::connecting);
    setStage(VpnStage::connected);
    time.advance(5min);
    EXPECT_EQ(feed.opens, 0);
    EXPECT_EQ(feed.totalsAsked, 0);
    ASSERT_TRUE(report().connectedSince.has_value());
    // connectedSince is set at the connect even though no stream was read: five minutes back is
    // now minus 300 s.
    EXPECT_EQ(*report().connectedSince, time.now().addSecs(-300));
}

TEST_F(TrafficMonitorTest, AWatchReadsTheStreamAndTheTotalsAndItsEndClosesIt) {
    setStage(VpnStage::connected);
    feed.coreTotals = TrafficTotals{500, 7000};
    Registration watch = monitor.watch();
    EXPECT_EQ(feed.opens, 1);
    EXPECT_EQ(feed.totalsAsked, 1);
    // The totals as the core had them when asked; every second after adds to them.
    time.advance(300ms);
    stream(3, {100, 2000});
    EXPECT_TRUE(report().streaming);
    ASSERT_EQ(report().points.size(), 3);
    EXPECT_TRUE(report().points[0].afterGap);
    EXPECT_FALSE(report().points[1].afterGap);
    EXPECT_EQ(report().points[2].rates, (TrafficRates{100, 2000}));
    // Three seconds of {100, 2000} add 300 and 6000 to the core's {500, 7000}.
    EXPECT_EQ(report().totals, (TrafficTotals{500 + 300, 7000 + 6000}));

    watch.cancel();
    EXPECT_EQ(feed.closes, 1);
    EXPECT_FALSE(report().streaming);
    time.advance(1min);
    // Even a minute after the cancel nothing reopens, because nobody is watching.
    EXPECT_EQ(feed.opens, 1);
}

TEST_F(TrafficMonitorTest, SecondsSpentRepairingAreAGapNotZeroesAndStillCount) {
    setStage(VpnStage::connected);
    const QDateTime since = *report().connectedSince;
    Registration watch = monitor.watch();
    time.advance(300ms);
    stream(2, {10, 1000});
    setStage(VpnStage::reconnecting);
    stream(4, {0, 0});
    stream(1, {5, 50});
    setStage(VpnStage::connected);  // the same core: the same session
    stream(1, {10, 1000});
    ASSERT_EQ(report().points.size(), 3);
    EXPECT_TRUE(report().points[2].afterGap);
    // Points stand at 2.3 s and 8.3 s. The five seconds pushed while reconnecting make no points,
    // so the gap is 6000 ms.
    EXPECT_EQ(report().points[2].atMs - report().points[1].atMs, 6000);
    // Their bytes still count: 2×10 + 4×0 + 5 + 10 = 35 up, and 2×1000 + 50 + 1000 = 3050 down.
    EXPECT_EQ(report().totals, (TrafficTotals{35, 3050}));
    EXPECT_EQ(report().connectedSince, since);
    EXPECT_EQ(feed.opens, 1);
}

TEST_F(TrafficMonitorTest, ANewCoreBeginsASessionWithTotalsFromZero) {
    setStage(VpnStage::connected);
    Registration watch = monitor.watch();
    time.advance(300ms);
    stream(2, {10, 1000});
    ASSERT_EQ(report().totals, (TrafficTotals{20, 2000}));

    // The repair restarts the core: its stream ends, the new one is read once it is verified.
    setStage(VpnStage::reconnecting);
    feed.end();
    time.advance(1s);
    EXPECT_EQ(feed.opens, 1) << "no stream is opened on a tunnel that is not verified";
    coreRun = 2;
    // The new run number is in place, but the stage is still reconnecting, so nothing opens until
    // the stage is connected.
    time.advance(5s);
    setStage(VpnStage::connected);
    EXPECT_EQ(feed.opens, 2);
    EXPECT_FALSE(report().totals.has_value());
    EXPECT_EQ(report().connectedSince, time.now());
    time.advance(300ms);
    stream(1, {1, 100});
    // Counted from zero for the new core, not added to the earlier {20, 2000}.
    EXPECT_EQ(report().totals, (TrafficTotals{1, 100}));
    EXPECT_TRUE(report().points.last().afterGap);
}

TEST_F(TrafficMonitorTest, AStreamThatEndsIsOpenedAgainOnlyWhileWatched) {
    setStage(VpnStage::connected);
    Registration watch = monitor.watch();
    feed.end();
    EXPECT_FALSE(report().streaming);
    // The reopen comes exactly one second after the end: there is none at 999 ms, and the second
    // open comes at 1000 ms.
    time.advance(999ms);
    EXPECT_EQ(feed.opens, 1);
    time.advance(1ms);
    EXPECT_EQ(feed.opens, 2);
    EXPECT_EQ(feed.totalsAsked, 2) << "bytes moved while it was closed are missing from a sum of seconds";

    feed.end();
    // The watch is cancelled right after an end, so the pending retry must not open the stream
    // again.
    watch.cancel();
    time.advance(1min);
    EXPECT_EQ(feed.opens, 2);
}

TEST_F(TrafficMonitorTest, ADisconnectEndsTheSessionAndANewConnectContinuesTheSecondsAfterAGap) {
    setStage(VpnStage::connected);
    Registration watch = monitor.watch();
    time.advance(300ms);
    stream(2, {10, 1000});
    // A disconnect closes the stream and clears totals and connectedSince, but keeps the points.
    setStage(VpnStage::disconnected);
    EXPECT_FALSE(feed.isOpen());
    EXPECT_FALSE(report().totals.has_value());
    EXPECT_FALSE(report().connectedSince.has_value());
    EXPECT_EQ(report().points.size(), 2) << "the last seconds stay until they scroll away";
    time.advance(10s);
    EXPECT_EQ(feed.opens, 1);

    coreRun = 2;
    setStage(VpnStage::connecting);
    setStage(VpnStage::connected);
    EXPECT_EQ(feed.opens, 2);
    time.advance(300ms);
    stream(1, {1, 100});
    ASSERT_EQ(report().points.size(), 3);
    // The new connect's first point is marked afterGap, which sets it apart from the seconds kept
    // from the earlier session.
    EXPECT_TRUE(report().points[2].afterGap);
    EXPECT_EQ(report().totals, (TrafficTotals{1, 100}));
}

TEST_F(TrafficMonitorTest, TotalsAnsweredForAClosedStreamAreDropped) {
    setStage(VpnStage::connected);
    Registration watch = monitor.watch();
    feed.coreTotals = TrafficTotals{1, 1};
    watch.cancel();  // the totals are still on their way
    time.advance(1s);
    EXPECT_FALSE(report().totals.has_value());
}

TEST_F(TrafficMonitorTest, KeepsTheLastMinuteAndKnowsItsPeakAndAStall) {
    setStage(VpnStage::connected);
    Registration watch = monitor.watch();
    time.advance(300ms);
    stream(1, {900, 9'000'000});
    stream(30, {1, 10});
    EXPECT_EQ(report().peak(), (TrafficRates{900, 9'000'000}));
    stream(30, {0, 0});
    // 61 seconds were pushed and 60 are kept, so the busy first second has scrolled out.
    EXPECT_EQ(report().points.size(), 60);
    EXPECT_EQ(report().peak(), (TrafficRates{1, 10})) << "the busy second is more than a minute old";
    EXPECT_FALSE(report().stalled());
    stream(29, {0, 0});
    EXPECT_FALSE(report().stalled());
    stream(1, {0, 0});
    // Stalled once all 60 held seconds are zero. At 30 + 29 zero seconds, one {1, 10} second is
    // still in the window.
    EXPECT_TRUE(report().stalled());
    ASSERT_TRUE(report().latest(time.steady().count()).has_value());
    time.advance(TrafficMonitor::freshFor + 1ms);
    // latest answers only while the newest point is no older than freshFor.
    EXPECT_FALSE(report().latest(time.steady().count()).has_value());
}

TEST_F(TrafficMonitorTest, AQuestionWaitsForTheNextFigureAndKeepsTheStreamOpenALittle) {
    setStage(VpnStage::connected);
    // nextPoint opens the stream on its own, without a watch.
    const Started<std::optional<TrafficPoint>> asked(monitor.nextPoint(3s));
    EXPECT_TRUE(feed.isOpen());
    stream(1, {7, 70});
    // The answer comes at the poll step after the figure arrives.
    time.advance(TrafficMonitor::pollStep);
    ASSERT_TRUE(asked.done());
    ASSERT_TRUE(asked.value().has_value());
    EXPECT_EQ(asked.value()->rates, (TrafficRates{7, 70}));

    // Asked again within the linger: the same stream answers.
    time.advance(2s);
    const Started<std::optional<TrafficPoint>> again(monitor.nextPoint(3s));
    stream(1, {8, 80});
    time.advance(TrafficMonitor::pollStep);
    ASSERT_TRUE(again.done());
    // Asked 2 s after the first answer, within the linger, the still-open stream answers with no
    // second open.
    EXPECT_EQ(feed.opens, 1);
    time.advance(TrafficMonitor::linger);
    // Once the linger passes with no further question, the stream closes.
    EXPECT_FALSE(feed.isOpen());
}

TEST_F(TrafficMonitorTest, AQuestionWithoutATunnelOrAFigureAnswersNothing) {
    const Started<std::optional<TrafficPoint>> offline(monitor.nextPoint(3s));
    ASSERT_TRUE(offline.done());
    // Not connected: the answer is empty at once, and no stream is opened.
    EXPECT_FALSE(offline.value().has_value());
    EXPECT_EQ(feed.opens, 0);

    setStage(VpnStage::connected);
    const Started<std::optional<TrafficPoint>> silent(monitor.nextPoint(3s));
    time.advance(3s);
    ASSERT_TRUE(silent.done());
    // Connected but the feed is silent, so after the 3 s limit the answer is empty.
    EXPECT_FALSE(silent.value().has_value());
}

TEST_F(TrafficMonitorTest, FreshTotalsAskTheCoreOnlyWhenTheStreamDoesNotKeepThem) {
    const Started<std::optional<TrafficTotals>> none(monitor.freshTotals());
    ASSERT_TRUE(none.done());
    // Disconnected: freshTotals answers nothing at once.
    EXPECT_FALSE(none.value().has_value());

    setStage(VpnStage::connected);
    feed.coreTotals = TrafficTotals{3, 4};
    const Started<std::optional<TrafficTotals>> asked(monitor.freshTotals());
    time.advance(feed.totalsTakes);
    // With no stream, the core is asked, and its answer takes totalsTakes to arrive.
    ASSERT_TRUE(asked.done());
    EXPECT_EQ(asked.value(), (TrafficTotals{3, 4}));
    EXPECT_EQ(feed.totalsAsked, 1);

    Registration watch = monitor.watch();
    time.advance(feed.totalsTakes);
    const int before = feed.totalsAsked;
    const Started<std::optional<TrafficTotals>> kept(monitor.freshTotals());
    ASSERT_TRUE(kept.done());
    EXPECT_EQ(kept.value(), (TrafficTotals{3, 4}));
    // A watch keeps the totals from the stream, so freshTotals answers them at once without asking
    // the core again.
    EXPECT_EQ(feed.totalsAsked, before);

    // A session that ended while the core answered answers nothing.
    watch.cancel();
    const Started<std::optional<TrafficTotals>> late(monitor.freshTotals());
    setStage(VpnStage::disconnected);
    time.advance(feed.totalsTakes);
    ASSERT_TRUE(late.done());
    EXPECT_FALSE(late.value().has_value());
}

}  // namespace
}  // namespace veltvpn::test
