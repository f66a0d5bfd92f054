// Verification, health monitor, repair schedule and the server lock, on virtual time.
#include "connection_fixture.h"

#include "state/settings_notifier.h"

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

class RepairTest : public ConnectionTest {
protected:
    void trafficStops() {
        exitIpAnswers = false;
        probeAnswers = false;
    }
    void trafficFlows() {
        exitIpAnswers = true;
        probeAnswers = true;
    }
};

}  // namespace

TEST_F(RepairTest, TrafficThatDoesNotFlowGivesThreeTriesThenReconnectingAndTheFirstRepairAfterTwoSeconds) {
    trafficStops();
    signIn();
    auto call = controller().connect();
    time.advance(900ms + 800ms);  // core started, first try
    EXPECT_EQ(backend.count("/ip"), 1);
    EXPECT_EQ(backend.count("/generate_204"), 1);
    time.advance(1500ms);
    EXPECT_EQ(backend.count("/ip"), 2);
    time.advance(1500ms);
    EXPECT_EQ(backend.count("/ip"), 3);
    time.advance(1499ms);  // the pause after the third try
    EXPECT_EQ(stage(), VpnStage::connecting);
    time.advance(1ms);
    EXPECT_EQ(stage(), VpnStage::reconnecting);
    EXPECT_EQ(backend.count("/ip"), 3);

    time.advance(1999ms);
    EXPECT_TRUE(controlApi.selections.empty());
    time.advance(1ms);
    ASSERT_EQ(controlApi.selections.size(), 1u);
    EXPECT_EQ(controlApi.selections[0], std::make_pair(QStringLiteral("proxy"), QStringLiteral("auto")));

    // The re-pick is verified like a start; once traffic flows the tunnel is connected again.
    trafficFlows();
    time.advance(800ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(delegate->starts.size(), 1u);
}

TEST_F(RepairTest, AConnectivityCheckAnsweringIsEnoughWhenTheExitAddressFails) {
    exitIpAnswers = false;
    signIn();
    auto call = controller().connect();
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(backend.count("/generate_204"), 1);
}

TEST_F(RepairTest, OneFailedHealthCheckIsForgivenTwoInARowStartARepair) {
    connectAndVerify();
    trafficStops();
    time.advance(20s);
    EXPECT_EQ(stage(), VpnStage::connected);
    trafficFlows();
    time.advance(20s);  // passes: the count starts over
    trafficStops();
    time.advance(20s);
    EXPECT_EQ(stage(), VpnStage::connected);
    time.advance(20s);
    EXPECT_EQ(stage(), VpnStage::reconnecting);

    // The monitor has stopped: no more checks while the repair waits.
    const int checks = backend.count("/ip");
    time.advance(1999ms);
    EXPECT_EQ(backend.count("/ip"), checks);
}

TEST_F(RepairTest, EveryFifthAttemptRestartsTheCoreTheOthersRepickAndNoDelayExceedsFifteenSeconds) {
    connectAndVerify();
    trafficStops();
    time.advance(40s);  // two failed checks
    ASSERT_EQ(stage(), VpnStage::reconnecting);

    // Walk the repairs and note when each acted and how: a re-pick switches the selector, a full
    // reconnect starts a core.
    struct Action {
        qint64 at;
        bool restartedCore;
    };
    std::vector<Action> actions;
    std::size_t starts = delegate->starts.size();
    std::size_t selections = controlApi.selections.size();
    const qint64 announced = time.elapsedMs();
    while (actions.size() < 11 && time.elapsedMs() < announced + 10 * 60 * 1000) {
        time.advance(100ms);
        if (delegate->starts.size() != starts || controlApi.selections.size() != selections)
            actions.push_back({time.elapsedMs(), delegate->starts.size() != starts});
        starts = delegate->starts.size();
        selections = controlApi.selections.size();
        EXPECT_EQ(stage(), VpnStage::reconnecting) << "at " << time.elapsedMs();
    }
    ASSERT_EQ(actions.size(), 11u);

    // Each attempt waits its delay after the one before has failed: a verification fails after 800 ms
    // and three tries 1500 ms apart, a restarted core first takes its 900 ms alive wait.
    const qint64 delays[] = {2000, 4000, 6000, 8000, 10000, 12000, 14000, 15000, 15000, 15000, 15000};
    const qint64 failedVerification = 800 + 3 * 1500;
    qint64 previous = announced;
    for (int n = 1; n <= 11; ++n) {
        SCOPED_TRACE(n);
        const Action& a = actions[n - 1];
        qint64 before = previous;
        if (n > 1) before += failedVerification + (actions[n - 2].restartedCore ? 900 : 0);
        EXPECT_EQ(a.at - before, delays[n - 1]);
        EXPECT_EQ(a.restartedCore, n == 5 || n == 10);
        previous = a.at;
    }
}

TEST_F(RepairTest, DisconnectDuringARepairDelayCancelsTheRepair) {
    connectAndVerify();
    trafficStops();
    time.advance(40s);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    auto stop = controller().disconnect();
    trafficFlows();
    time.advance(2min);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_TRUE(controlApi.selections.empty());
    EXPECT_EQ(delegate->starts.size(), 1u);
}

TEST_F(RepairTest, DisconnectDuringARepickDoesNotVerifyOrPublishConnected) {
    connectAndVerify();
    trafficStops();
    time.advance(40s);
    control.delays["/proxies/proxy"] = 500ms;
    time.advance(2s + 100ms);  // the re-pick is in flight
    auto stop = controller().disconnect();
    trafficFlows();
    time.advance(1min);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_EQ(published.back(), VpnStage::disconnected);
}

TEST_F(RepairTest, AHealthCheckAnsweredAfterItsMonitorStoppedCountsForNothing) {
    connectAndVerify();
    // A check whose connectivity probe is slow and will fail.
    exitIpAnswers = false;
    probeAnswers = false;
    backend.delays["/generate_204"] = 10s;
    time.advance(20s);  // in flight until +10 s
    // Meanwhile the user switches location; the new tunnel verifies at once.
    backend.delays.clear();
    exitIpAnswers = true;
    auto select = controller().selectLocation(ServerLocation{"node-a", "Германия", "Франкфурт", "🇩🇪"});
    time.advance(800ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    trafficStops();
    time.advance(9s);  // the old check fails now
    time.advance(11s);  // the new monitor's first check fails: one failure, not two
    EXPECT_EQ(stage(), VpnStage::connected);
    time.advance(20s);
    EXPECT_EQ(stage(), VpnStage::reconnecting);
}

TEST_F(RepairTest, ServerLockPinsTheNodeTheAutomaticGroupChoseOnceVerified) {
    preferences->values.insert(QStringLiteral("setting_lock_server"), PreferenceValue(true));
    connectAndVerify();
    ASSERT_FALSE(controlApi.selections.empty());
    EXPECT_EQ(controlApi.selections.back(), std::make_pair(QStringLiteral("proxy"), QStringLiteral("node-b")));
}

TEST_F(RepairTest, SwitchingTheLockOnPinsAtOnceAndOffLeavesThePinUntilTheNextRepick) {
    connectAndVerify();
    EXPECT_TRUE(controlApi.selections.empty());
    SettingsNotifier& settings = graph->read(settingsProvider);
    auto on = settings.setLockServer(true);
    ASSERT_EQ(controlApi.selections.size(), 1u);
    EXPECT_EQ(controlApi.now("proxy"), "node-b");

    auto off = settings.setLockServer(false);
    EXPECT_EQ(controlApi.selections.size(), 1u);
    EXPECT_EQ(controlApi.now("proxy"), "node-b");

    // The next re-pick goes back to the automatic group.
    trafficStops();
    time.advance(42s);
    EXPECT_EQ(controlApi.now("proxy"), "auto");
}

TEST_F(RepairTest, RepickWithTheLockOnAndNoLocationTargetsTheNodeInUse) {
    preferences->values.insert(QStringLiteral("setting_lock_server"), PreferenceValue(true));
    connectAndVerify();
    controlApi.proxies["proxy"]["now"] = "node-a";  // the node in use is another one now
    trafficStops();
    time.advance(42s);
    EXPECT_EQ(controlApi.selections.back(), std::make_pair(QStringLiteral("proxy"), QStringLiteral("node-a")));
    EXPECT_TRUE(controlApi.groupTests.empty());
}

// The automatic group keeps a dead node until its next round, minutes later: a re-pick has it test its
// members at once, and the traffic moves to one that answers. A chosen location or a pinned node is the
// user's choice and is not tested away.
TEST_F(RepairTest, ARepickOfTheAutomaticGroupHasItTestItsMembersAndMoveOn) {
    connectAndVerify();
    ASSERT_EQ(controlApi.now("auto"), "node-b");
    controlApi.delays[QStringLiteral("node-b")] = -1;  // the node in use went down
    trafficStops();
    time.advance(42s);
    EXPECT_EQ(controlApi.groupTests, std::vector<QString>{QStringLiteral("auto")});
    EXPECT_EQ(controlApi.now("proxy"), "auto");
    EXPECT_EQ(controlApi.now("auto"), "node-a");
}

TEST_F(RepairTest, ARepickOfAChosenLocationTestsNoGroup) {
    graph->read(selectedLocationProvider).set(ServerLocation{QStringLiteral("node-a"), {}, {}, {}});
    connectAndVerify();
    trafficStops();
    time.advance(42s);
    EXPECT_EQ(controlApi.selections.back(), std::make_pair(QStringLiteral("proxy"), QStringLiteral("node-a")));
    EXPECT_TRUE(controlApi.groupTests.empty());
}
