// Interleavings in which the published status used to lie, one test each, on virtual time with an engine
// whose stops take time and whose starts and cores can fail.
#include "connection_fixture.h"

#include "base/detached_task.h"
#include "connection/auto_node_notifier.h"
#include "connection/node_pings.h"

#include <QTcpServer>
#include <QTest>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

const ServerLocation germany{"node-a", "Германия", "Франкфурт", "🇩🇪"};

// Every time `connected` is published, whether a core of the latest start was running.
struct ConnectedWitness {
    ConnectedWitness(VpnController& controller, FakeVpnDelegate*& delegate) {
        sub = controller.listen([&delegate, this](const VpnStatus&, const VpnStatus& next) {
            if (next.stage() != VpnStage::connected) return;
            ++connected;
            if (!delegate->running || delegate->runningStart != static_cast<int>(delegate->starts.size()) - 1) ++withoutCore;
        });
    }
    int connected = 0;
    int withoutCore = 0;
    Registration sub;
};

class FaultTest : public ConnectionTest {
protected:
    void trafficStops() { exitIpAnswers = probeAnswers = false; }
    void trafficFlows() { exitIpAnswers = probeAnswers = true; }
    // From a verified tunnel whose traffic stopped, to the moment attempt 5 restarts the core.
    void repairUntilTheCoreRestarts() {
        trafficStops();
        time.advance(40s);
        ASSERT_EQ(stage(), VpnStage::reconnecting);
        const std::size_t starts = delegate->starts.size();
        for (int i = 0; i < 3000 && delegate->starts.size() == starts; ++i) time.advance(100ms);
        ASSERT_EQ(delegate->starts.size(), starts + 1);
    }
};

}  // namespace

// A failed restart during repair must end in the engine's error, never in a verification that passes
// because the probes reach the internet directly.
TEST_F(FaultTest, FailedRestartDuringRepairEndsInTheEnginesErrorNotInConnected) {
    const struct {
        const char* name;
        std::function<void(FakeVpnDelegate&)> breakStarts;
        const char* error;
    } cases[] = {
        {"start refused", [](FakeVpnDelegate& d) { d.failStartsWith = QStringLiteral("Нет прав на создание VPN-туннеля."); },
         "Нет прав на создание VPN-туннеля."},
        {"core exits within the alive wait", [](FakeVpnDelegate& d) { d.coresExitAfter = 300ms; },
         "sing-box завершился с кодом 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionWorld world;
        ConnectedWitness witness(world.controller(), world.delegate);
        world.connectAndVerify();
        world.exitIpAnswers = world.probeAnswers = false;
        world.time.advance(40s);
        ASSERT_EQ(world.stage(), VpnStage::reconnecting);
        c.breakStarts(*world.delegate);
        for (int i = 0; i < 3000 && world.delegate->starts.size() == 1; ++i) world.time.advance(100ms);
        ASSERT_EQ(world.delegate->starts.size(), 2u);
        world.exitIpAnswers = world.probeAnswers = true;  // with no core, probes would pass
        world.time.advance(30s);
        EXPECT_EQ(world.stage(), VpnStage::error);
        EXPECT_EQ(world.controller().state().error(), QString::fromUtf8(c.error));
        EXPECT_FALSE(world.delegate->running);
        EXPECT_EQ(witness.withoutCore, 0);
        EXPECT_EQ(witness.connected, 1);  // the first connect only
    }
}

TEST_F(FaultTest, CoreThatDiesWhileARepickWaitsOnTheControlApiIsNotVerified) {
    ConnectedWitness witness(controller(), delegate);
    connectAndVerify();
    trafficStops();
    time.advance(40s);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    control.delays[QStringLiteral("/proxies/proxy")] = 1s;
    time.advance(2s + 100ms);  // the re-pick waits for the core's answer
    delegate->crash(QStringLiteral("sing-box завершился с кодом 2"));
    trafficFlows();
    time.advance(30s);
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(witness.withoutCore, 0);
}

// A disconnect while a restart waits for the old core to stop (up to 5 s) must not be undone.
TEST_F(FaultTest, DisconnectWhileARestartStopsTheOldCoreStartsNoNewOne) {
    connectAndVerify();
    delegate->stopTakes = 5s;
    answerProfile(profileConfig("second"), {{"active", true}});
    startDetached(controller().refreshProfile(), "refresh");
    time.advance(200ms);
    startDetached(controller().disconnect(), "disconnect");
    time.advance(7s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_EQ(delegate->cores, 0);
    EXPECT_EQ(delegate->starts.size(), 1u);
    time.advance(1min);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_EQ(published.back(), VpnStage::disconnected);
}

TEST_F(FaultTest, ConnectDisconnectConnectWithinOneProfileFetchStartsOneCore) {
    signIn();
    backend.delays[QStringLiteral("/app/config")] = 1s;
    startDetached(controller().connect(), "first connect");
    time.advance(100ms);
    startDetached(controller().disconnect(), "disconnect");
    startDetached(controller().connect(), "second connect");
    time.advance(5s);
    EXPECT_EQ(delegate->starts.size(), 1u);
    EXPECT_EQ(delegate->mostCores, 1);
    EXPECT_EQ(stage(), VpnStage::connected);
}

// The free hour's end belongs to the free connection: a connect with the account ends it.
TEST_F(FaultTest, TheFreeHoursEndDoesNotDropATunnelTheUserConnectedWithTheAccountSince) {
    freeHourSeconds = 60;
    startDetached(controller().connectOnboard("Free hour is over", "failed", "no permission"), "free hour");
    time.advance(2s);
    signIn();
    startDetached(controller().connect(), "connect");
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    time.advance(3min);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_TRUE(delegate->running);
}

// While the profile reloads (right after every verification) the nodes are still known.
TEST_F(FaultTest, TheAutomaticNodeAndThePingsKnowTheNodesWhileTheProfileReloads) {
    // node-a on a loopback port where nothing listens: a ping to it is a real, quick connect attempt.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    Json config = profileConfig();
    config["outbounds"][2]["server"] = "127.0.0.1";
    config["outbounds"][2]["server_port"] = closed.serverPort();
    closed.close();
    answerProfile(config, {{"active", true}});
    auto profile = graph->watch(configProvider);
    AutoNodeNotifier& node = graph->read(autoNodeProvider);
    connectAndVerify();
    backend.delays[QStringLiteral("/app/config")] = 3s;
    startDetached(controller().refreshProfile(), "refresh");
    time.advance(2s);  // the poll every 2 s runs while the profile loads
    ASSERT_TRUE(node.state().has_value());
    EXPECT_EQ(node.state()->country, QStringLiteral("Нидерланды"));
    EXPECT_EQ(node.state()->flag, QStringLiteral("🇳🇱"));

    startDetached(controller().disconnect(), "disconnect");
    time.advance(3s);
    startDetached(controller().refreshProfile(), "refresh while disconnected");
    NodePings& pings = graph->read(nodePingsProvider);
    auto batch = pings.pingAll({QStringLiteral("node-a")});
    // The connect is under way rather than failed at once for want of an address.
    EXPECT_FALSE(pings.state().contains(QStringLiteral("node-a")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return batch.isReady(); }, 5000));
    EXPECT_EQ(pings.state().value(QStringLiteral("node-a")), NodePings::failed);
    time.advance(5s);  // the reload ends within the test
}

// A location chosen after a failed connect is recorded; it neither starts a core without the
// connect's checks nor leaves the status in connecting.
TEST_F(FaultTest, ALocationChosenAfterAFailedConnectIsOnlyRecorded) {
    const struct {
        const char* name;
        std::function<void(ConnectionWorld&)> failConnect;
    } cases[] = {
        {"no token", [](ConnectionWorld&) {}},
        {"expired subscription",
         [](ConnectionWorld& w) {
             w.signIn();
             w.answerProfile(ConnectionTest::profileConfig(), {{"active", false}});
         }},
        {"start refused",
         [](ConnectionWorld& w) {
             w.signIn();
             w.delegate->failStartsWith = QStringLiteral("Нет прав на создание VPN-туннеля.");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionWorld world;
        world.controller();
        c.failConnect(world);
        startDetached(world.controller().connect(), "connect");
        world.time.advance(2s);
        ASSERT_EQ(world.stage(), VpnStage::error);
        const QString error = world.controller().state().error().value_or(QString());
        const std::size_t starts = world.delegate->starts.size();
        world.delegate->failStartsWith.reset();
        startDetached(world.controller().selectLocation(germany), "location");
        world.time.advance(30s);
        EXPECT_EQ(world.stage(), VpnStage::error);
        EXPECT_EQ(world.controller().state().error(), error);
        EXPECT_EQ(world.delegate->starts.size(), starts);
        EXPECT_EQ(world.graph->read(selectedLocationProvider).state()->tag, QStringLiteral("node-a"));
    }
}

TEST_F(FaultTest, RefreshProfileRestartsTheCoreOnlyForAChangedConfigurationAndOnlyOnce) {
    connectAndVerify();
    startDetached(controller().refreshProfile(), "same profile");
    time.advance(5s);
    EXPECT_EQ(delegate->starts.size(), 1u);
    EXPECT_EQ(stage(), VpnStage::connected);

    answerProfile(profileConfig("second"), {{"active", true}});
    startDetached(controller().refreshProfile(), "changed profile");
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    time.advance(6h + 1min);  // the refresh after the verification and the periodic one
    EXPECT_EQ(delegate->starts.size(), 2u);
    EXPECT_NE(delegate->starts[1].find("\"marker\":\"second\""), std::string::npos);
}

// One change of network often arrives as two notifications; they make one check, one failure.
TEST_F(FaultTest, TwoNotificationsOfOneNetworkChangeCountAsOneFailedCheck) {
    connectAndVerify();
    trafficStops();
    backend.delays[QStringLiteral("/ip")] = 5s;
    events->networkChanged();
    events->networkChanged();
    time.advance(15s);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(backend.count("/ip"), 2);  // the connect's verification, and one check for both notifications
}

// A refresh of the latencies does not wait behind the delay tests of the batch it replaced.
TEST_F(FaultTest, AReplacedPingBatchGivesUpItsTurnAtTheCore) {
    connectAndVerify();
    QStringList tags;
    for (int i = 0; i < 12; ++i) {
        tags << QStringLiteral("node-%1").arg(i);
        control.delays[QStringLiteral("/proxies/node-%1/delay").arg(i)] = 5s;
    }
    NodePings& pings = graph->read(nodePingsProvider);
    auto first = pings.pingAll(tags);
    time.advance(10ms);
    auto second = pings.pingAll(tags);
    // Six of the old batch are on the wire until 5 s; then the new batch takes two rounds.
    time.advance(15s);
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(pings.state().size(), 12);
    EXPECT_EQ(control.count("/proxies/node-0/delay"), 2);
    EXPECT_EQ(control.count("/proxies/node-11/delay"), 1);
}

// Signed in while a free hour runs: the account's profile is started only by a connect, with its checks.
TEST_F(FaultTest, AFreeHourNeverStartsTheAccountsProfileBehindTheUsersBack) {
    freeHourSeconds = 3600;
    startDetached(controller().connectOnboard("Free hour is over", "failed", "no permission"), "free hour");
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    signIn();
    answerProfile(profileConfig("account"), {{"active", false}});  // not paid: a connect would refuse it
    controlApi.refuseSelections = true;
    startDetached(controller().selectLocation(germany), "location");
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    // Repairs up to and past the full reconnect restart the free configuration only.
    trafficStops();
    time.advance(40s);
    for (int i = 0; i < 3000 && delegate->starts.size() == 1; ++i) time.advance(100ms);
    ASSERT_EQ(delegate->starts.size(), 2u);
    for (const std::string& started : delegate->starts) EXPECT_EQ(started.find("account"), std::string::npos);
    EXPECT_EQ(delegate->starts[1], delegate->starts[0]);
}
