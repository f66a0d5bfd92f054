// Choosing a location, and the automatic node, on virtual time.
#include "connection_fixture.h"

#include "connection/auto_node_notifier.h"
#include "task_helpers.h"

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// The location shared by these tests. Its tag node-a is one of the nodes the profile's selector
// lists, so a switch to it stays inside the running configuration.
const ServerLocation frankfurt{"node-a", "Германия", "Франкфурт", "🇩🇪"};

// All the work is done by the ConnectionTest fixture's fake core, control API, backend and virtual
// clock.
class LocationTest : public ConnectionTest {};

}  // namespace

TEST_F(LocationTest, ChoosingWhileDisconnectedOnlyRecordsItAndTheNextStartUsesIt) {
    signIn();
    // While disconnected, the choice is only stored in selectedLocationProvider. No stage change
    // and no core start follow from it.
    auto select = controller().selectLocation(frankfurt);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_TRUE(delegate->starts.empty());
    EXPECT_EQ(graph->read(selectedLocationProvider).state(), frankfurt);

    // No time is advanced here, yet the start is already recorded, so the configuration handed to
    // the core can be read from delegate->starts[0].
    auto call = controller().connect();
    ASSERT_EQ(delegate->starts.size(), 1u);
    // The choice becomes the selector's default, while auto and both nodes stay in its list. That
    // is what lets a later switch go through the control API instead of a new configuration.
    EXPECT_NE(delegate->starts[0].find(R"("tag":"proxy","outbounds":["auto","node-a","node-b"],"default":"node-a")"),
              std::string::npos)
        << delegate->starts[0];
}

TEST_F(LocationTest, ChoosingWhileConnectedSwitchesTheSelectorWithoutARestartThenVerifies) {
    connectAndVerify();
    // The running core's selector is switched through the control API, the stage goes back to
    // connecting for a fresh verification, and the core is not restarted.
    auto select = controller().selectLocation(frankfurt);
    EXPECT_EQ(stage(), VpnStage::connecting);
    EXPECT_EQ(controlApi.now("proxy"), "node-a");
    EXPECT_EQ(delegate->starts.size(), 1u);
    // 800 ms is the verification delay; once it passes the tunnel is connected again.
    time.advance(800ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    // The profile refresh after the verification finds nothing new: still the first core.
    EXPECT_EQ(backend.count("/app/config"), 3);
    EXPECT_EQ(delegate->starts.size(), 1u);

    // Back to the automatic choice: the selector points at the URL-test group.
    auto automatic = controller().selectLocation(std::nullopt);
    EXPECT_EQ(controlApi.now("proxy"), "auto");
    time.advance(800ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(delegate->starts.size(), 1u);
}

// With the control API refusing selections, the controller falls back to starting a second core
// whose configuration carries the choice as the selector's default.
TEST_F(LocationTest, ARefusedSwitchRestartsTheCoreWithTheChoiceAsDefault) {
    connectAndVerify();
    controlApi.refuseSelections = true;
    auto select = controller().selectLocation(frankfurt);
    ASSERT_EQ(delegate->starts.size(), 2u);
    EXPECT_NE(delegate->starts[1].find(R"("default":"node-a")"), std::string::npos);
    // 1700 ms is the 900 ms for the core to count as started plus the 800 ms verification.
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    // The refresh after the verification finds the configuration the core already runs.
    EXPECT_EQ(delegate->starts.size(), 2u);
}

TEST_F(LocationTest, ADisconnectWhileTheRestartFetchesTheProfileStartsNoCore) {
    connectAndVerify();
    // The control API is down, so the switch takes the restart path, which fetches the profile
    // first. With the fetch delayed 1 s, the disconnect at 500 ms lands inside it.
    controlApi.down = true;
    backend.delays["/app/config"] = 1s;
    auto select = controller().selectLocation(frankfurt);
    time.advance(500ms);
    auto stop = controller().disconnect();
    time.advance(5s);
    EXPECT_EQ(delegate->starts.size(), 1u);
    EXPECT_FALSE(delegate->running);
    EXPECT_EQ(stage(), VpnStage::disconnected);
}

TEST_F(LocationTest, AutomaticNodeFollowsTheCoreWhileConnectedAndIsNothingOtherwise) {
    // The watch is kept for the whole test, so configProvider stays live while the automatic node
    // is resolved.
    auto profile = graph->watch(configProvider);  // as the home screen does
    AutoNodeNotifier& autoNode = graph->read(autoNodeProvider);
    EXPECT_FALSE(autoNode.state().has_value());

    connectAndVerify();
    ASSERT_TRUE(autoNode.state().has_value());
    EXPECT_EQ(autoNode.state()->tag, "node-b");
    EXPECT_EQ(autoNode.state()->flag, "🇳🇱");

    // The poll period is 2 s. A tag missing from the profile's list resolves to the fallback that
    // resolveLocation builds: the tag as both name and country field, an empty city and the globe
    // flag.
    controlApi.proxies["auto"]["now"] = "node-c";  // not in the profile's list
    time.advance(2s);
    EXPECT_EQ(autoNode.state(), (ServerLocation{"node-c", "node-c", "", "🌐"}));

    // The node is cleared as soon as the disconnect is called, and polling stops, so 10 s add no
    // /proxies requests.
    auto stop = controller().disconnect();
    EXPECT_FALSE(autoNode.state().has_value());
    const int polls = control.count("/proxies");
    time.advance(10s);
    EXPECT_EQ(control.count("/proxies"), polls);
}

TEST_F(LocationTest, TheAutomaticNodeIsPublishedOnlyWhenItChanges) {
    AutoNodeNotifier& autoNode = graph->read(autoNodeProvider);
    connectAndVerify();
    int published = 0;
    const Registration counting = autoNode.listen([&](const auto&, const auto&) { ++published; });
    const int polls = control.count("/proxies");
    time.advance(10s);  // five polls that find the same node: nothing to redraw
    // At one poll every 2 s, ten seconds give five requests.
    EXPECT_EQ(control.count("/proxies"), polls + 5);
    EXPECT_EQ(published, 0);
    controlApi.proxies["auto"]["now"] = "node-a";
    time.advance(2s);
    EXPECT_EQ(published, 1);
    EXPECT_EQ(autoNode.state()->tag, "node-a");
}

TEST_F(LocationTest, TheAutomaticNodeIsNotPolledWhileTheWindowIsHiddenAndAskedAfreshWhenItShows) {
    AutoNodeNotifier& autoNode = graph->read(autoNodeProvider);
    WindowShown& shown = graph->read(windowShownProvider);
    connectAndVerify();
    shown.set(false);
    const int polls = control.count("/proxies");
    controlApi.proxies["auto"]["now"] = "node-a";
    time.advance(60s);
    EXPECT_EQ(control.count("/proxies"), polls);

    // Shown again: asked at once, then every 2 s.
    shown.set(true);
    // Showing the window polls at once, so 10 ms already add one request. The next 4 s add two
    // more at the 2 s period.
    time.advance(10ms);
    EXPECT_EQ(control.count("/proxies"), polls + 1);
    EXPECT_EQ(autoNode.state()->tag, "node-a");
    time.advance(4s);
    EXPECT_EQ(control.count("/proxies"), polls + 3);

    // A question from the command line is answered fresh while hidden.
    shown.set(false);
    controlApi.proxies["auto"]["now"] = "node-b";
    // pollNow asks the control API even while the window is hidden.
    const Started<> asked(autoNode.pollNow());
    time.advance(10ms);
    ASSERT_TRUE(asked.done());
    EXPECT_EQ(autoNode.state()->tag, "node-b");
}

TEST_F(LocationTest, APollAnsweredAfterTheDisconnectDoesNotBringTheNodeBack) {
    connectAndVerify();
    AutoNodeNotifier& autoNode = graph->read(autoNodeProvider);
    // With /proxies answering after 1 s, the poll sent at 2 s is still pending when the disconnect
    // clears the node. Its late reply must not set the node again.
    control.delays["/proxies"] = 1s;
    time.advance(2s);  // a poll is in flight
    auto stop = controller().disconnect();
    time.advance(2s);
    EXPECT_FALSE(autoNode.state().has_value());
}

TEST(ResolveLocation, TheProfilesLocationOrOneNamedAfterTheTag) {
    const QList<ServerLocation> list{frankfurt, {"node-b", "Нидерланды", "Амстердам", "🇳🇱"}};
    EXPECT_EQ(resolveLocation("node-b", list).city, "Амстердам");
    EXPECT_EQ(resolveLocation("auto", list), (ServerLocation{"auto", "auto", "", "🌐"}));
    EXPECT_EQ(resolveLocation("node-a", {}), (ServerLocation{"node-a", "node-a", "", "🌐"}));
    // Matching is by exact tag, so a different case falls through to the fallback.
    EXPECT_EQ(resolveLocation("Node-A", list).flag, "🌐");  // exact match only
}
