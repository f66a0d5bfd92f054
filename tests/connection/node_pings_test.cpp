// Latency per location: through the core while connected, by TCP connect otherwise.
#include "connection_fixture.h"

#include "connection/node_pings.h"

#include <QTcpServer>
#include <QTest>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// ConnectionTest supplies the graph, the virtual time and the fake control API and backend;
// pings() reads the provider from the graph on each call.
class NodePingsTest : public ConnectionTest {
protected:
    NodePings& pings() { return graph->read(nodePingsProvider); }
};

}  // namespace

// The batch is ready without advancing time, because the control API answers at once. node-a has
// no entry in controlApi.delays and comes out as 42, and the core's -1 for node-b passes through
// unchanged.
TEST_F(NodePingsTest, ConnectedTheCoresDelayTestsGiveTheValuesAndAFailureIsMinusOne) {
    connectAndVerify();
    controlApi.delays[QStringLiteral("node-b")] = -1;
    controlApi.delays[QStringLiteral("node a (1)")] = 77;
    auto batch = pings().pingAll({QStringLiteral("node-a"), QStringLiteral("node-b"), QStringLiteral("node a (1)")});
    EXPECT_TRUE(batch.isReady());
    const QMap<QString, int> expected{{"node-a", 42}, {"node-b", -1}, {"node a (1)", 77}};
    EXPECT_EQ(pings().state(), expected);
    // The tag with spaces and parentheses is requested, and counted, under the path "/proxies/node
    // a (1)/delay".
    EXPECT_EQ(control.count("/proxies/node a (1)/delay"), 1);
}

TEST_F(NodePingsTest, DisconnectedATcpConnectToEachNodesServer) {
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    // Binding and then closing yields a loopback port where nothing listens, so the connect to
    // node-b fails.
    closed.close();
    Json config = profileConfig();
    config["outbounds"][2]["server"] = "127.0.0.1";
    config["outbounds"][2]["server_port"] = listening.serverPort();
    config["outbounds"][3]["server"] = "127.0.0.1";
    config["outbounds"][3]["server_port"] = closedPort;
    answerProfile(config, {{"active", true}});
    signIn();
    auto profile = graph->watch(configProvider);
    ASSERT_TRUE(profile->currentValueOrNothing().has_value());

    auto batch = pings().pingAll({QStringLiteral("node-a"), QStringLiteral("node-b"), QStringLiteral("auto")});
    // "auto" has no server in the configuration, so it is set to -1 before any connect starts.
    EXPECT_EQ(pings().state().value(QStringLiteral("auto")), -1);  // no server: failed at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return batch.isReady(); }, 5000));
    // The default -2 makes a missing entry fail the check, while a reached node gives 0 or more.
    EXPECT_GE(pings().state().value(QStringLiteral("node-a"), -2), 0);
    EXPECT_EQ(pings().state().value(QStringLiteral("node-b")), -1);
    EXPECT_TRUE(controlApi.selections.empty());
}

TEST_F(NodePingsTest, WithoutAProfileEveryLocationFailsWhenDisconnected) {
    auto batch = pings().pingAll({QStringLiteral("node-a"), QStringLiteral("node-b")});
    EXPECT_TRUE(batch.isReady());
    EXPECT_EQ(pings().state(), (QMap<QString, int>{{"node-a", -1}, {"node-b", -1}}));
}

TEST_F(NodePingsTest, ANewBatchEmptiesTheMapAndDropsTheLateResultsOfTheOldOne) {
    connectAndVerify();
    // This holds the first batch's answer for 1 s of virtual time.
    control.delays[QStringLiteral("/proxies/node-a/delay")] = 1s;
    auto first = pings().pingAll({QStringLiteral("node-a")});
    EXPECT_TRUE(pings().state().isEmpty());
    control.delays.clear();
    controlApi.delays[QStringLiteral("node-b")] = 12;
    auto second = pings().pingAll({QStringLiteral("node-b")});
    EXPECT_EQ(pings().state(), (QMap<QString, int>{{"node-b", 12}}));
    time.advance(1s);  // the first batch's answer comes in now
    EXPECT_TRUE(first.isReady());
    // The first batch finishes, but its late result for node-a never enters the map.
    EXPECT_EQ(pings().state(), (QMap<QString, int>{{"node-b", 12}}));
}

TEST_F(NodePingsTest, ManyLocationsStartInSlicesOfTwentyAMillisecondApart) {
    QStringList tags;
    for (int i = 0; i < 45; ++i) tags << QStringLiteral("node-%1").arg(i);
    // With no profile, every tag fails at once, so the map size counts how many have started: 20
    // at once, 40 after 1 ms, and the remaining 5 after 2 ms.
    auto batch = pings().pingAll(tags);
    EXPECT_EQ(pings().state().size(), 20);
    time.advance(1ms);
    EXPECT_EQ(pings().state().size(), 40);
    time.advance(1ms);
    EXPECT_EQ(pings().state().size(), 45);
    EXPECT_TRUE(batch.isReady());
}
