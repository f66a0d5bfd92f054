// The locations screen through the real state graph, opened from the home screen: what it lists and
// in which order, when it measures, what a row shows, and what a choice does.
#include "home_fixture.h"

#include "base/detached_task.h"
#include "connection/node_pings.h"
#include "main/navigator.h"
#include "screens/locations/location_list_model.h"
#include "screens/locations/locations_screen.h"
#include "views/icon_button.h"
#include "views/themed_label.h"
#include "views/title_bar.h"

#include <QListView>
#include <QTest>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

using Kind = LocationTile::Trailing::Kind;

// Three locations, two of them in one country; their nodes are in the profile's configuration.
Json threeLocations() {
    return {{{"tag", "node-a"}, {"country", "Germany (Frankfurt)"}, {"city", "Frankfurt"}, {"flag", "🇩🇪"}},
            {{"tag", "node-b"}, {"country", "Finland"}, {"city", ""}, {"flag", "🇫🇮"}},
            {{"tag", "node-c"}, {"country", "Germany (Berlin)"}, {"city", "Berlin"}, {"flag", "🇩🇪"}}};
}

class LocationsScreenTest : public HomeTest {
protected:
    LocationsScreenTest() {
        Json config = profileConfig();
        config["outbounds"].push_back({{"type", "vless"}, {"tag", "node-c"}, {"server", "192.0.2.9"}, {"server_port", 443}});
        answerProfile(config, {{"active", true}}, threeLocations());
    }

    // Home, then the location row.
    LocationsScreen* open(const QString& language = QStringLiteral("en")) {
        if (!root) showHome(language);
        ScreenMakers makers = root->screens();
        makers.locations = [this](AppGraph& g) -> QWidget* { return screen = new LocationsScreen(g); };
        root->setScreens(makers);
        click(find("locationRow"));
        settle();
        if (!screen) ADD_FAILURE() << "the locations screen did not open";
        return screen;
    }
    void connectFirst() {
        showHome();
        connectFromHome();
    }

    LocationListModel& model() const { return *screen->model(); }
    QStringList titles() const {
        QStringList titles;
        for (int row = 0; row < model().rowCount(); ++row) titles << model().tile(row).title;
        return titles;
    }
    Kind kind(int row) const { return model().tile(row).trailing().kind; }
    QString figure(int row) const { return model().tile(row).trailing().text; }
    // The tags whose delay the core was asked for, in order.
    QStringList measured() const {
        QStringList tags;
        for (const HttpRequest& request : control.sent)
            if (request.url.path().endsWith("/delay")) tags << request.url.path().mid(9).chopped(6);
        return tags;
    }
    void tap(int row) {
        QListView* list = screen->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(model().index(row)).center());
    }
    bool onTop() const { return root->navigator().current() == screen.data(); }

    QPointer<LocationsScreen> screen;
};

}  // namespace

TEST_F(LocationsScreenTest, WhileTheProfileLoadsOnlyProgressThenTheAutomaticRowAndTheEmptyText) {
    answerProfile(profileConfig(), {{"active", true}}, Json::array());
    backend.delays[QStringLiteral("/app/config")] = 2s;
    signIn();
    open();
    EXPECT_TRUE(find("locationsLoading")->isVisible());
    EXPECT_FALSE(screen->list()->isVisible());

    time.advance(2s);
    settle();
    EXPECT_FALSE(find("locationsLoading")->isVisible());
    EXPECT_TRUE(screen->list()->isVisible());
    EXPECT_EQ(titles(), QStringList{"Auto"});
    EXPECT_EQ(model().tile(0).subtitle, "Fastest node");
    auto* empty = find<ThemedLabel>("locationsEmpty");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), "The list of locations will appear after the config is loaded.");
    // Nothing to measure.
    EXPECT_TRUE(measured().isEmpty());
    EXPECT_TRUE(graph->read(nodePingsProvider).state().isEmpty());
}

TEST_F(LocationsScreenTest, AProfileWithoutLocationsShowsTheCachedOnes) {
    answerProfile(profileConfig(), {{"active", true}}, Json::array());
    keychain->items.insert(QStringLiteral("veltvpn_locations"),
                           QStringLiteral(R"([{"tag":"old-1","country":"Sweden","city":"Stockholm","flag":"🇸🇪"}])"));
    signIn();
    open();
    time.advance(100ms);
    settle();
    EXPECT_EQ(titles(), QStringList({"Auto", "Sweden"}));
    EXPECT_FALSE(find("locationsEmpty")->isVisible());
}

TEST_F(LocationsScreenTest, MeasuresOnceInDisplayOrderAndShowsEachRowsFigure) {
    connectFirst();
    controlApi.delays = {{"node-a", 120}, {"node-b", -1}, {"node-c", 450}};
    open();
    time.advance(10ms);
    settle();
    // Grouped by country, titles unchanged; the automatic row is the choice.
    EXPECT_EQ(titles(), QStringList({"Auto", "Germany (Frankfurt)", "Germany (Berlin)", "Finland"}));
    EXPECT_EQ(measured(), QStringList({"node-a", "node-c", "node-b"}));
    EXPECT_EQ(kind(0), Kind::chosenMark);
    EXPECT_EQ(figure(1), "120 ms");
    EXPECT_EQ(figure(2), "450 ms");
    EXPECT_EQ(kind(3), Kind::failed);
    EXPECT_DOUBLE_EQ(model().tile(3).opacity(), 0.4);
    EXPECT_EQ(model().tile(3).subtitle, "");

    // A profile refresh rebuilds the list but does not measure again.
    startDetached(graph->read(vpnControllerProvider).refreshProfile(), "refresh");
    time.advance(2s);
    settle();
    EXPECT_EQ(measured().size(), 3);

    // A new opening measures again, from an empty map.
    root->navigator().pop();
    settle();
    controlApi.delays["node-b"] = 80;
    control.delays[QStringLiteral("/proxies/node-b/delay")] = 1s;
    open();
    time.advance(10ms);
    settle();
    EXPECT_EQ(measured().size(), 6);
    EXPECT_EQ(kind(3), Kind::pending);
    time.advance(1s);
    settle();
    EXPECT_EQ(figure(3), "80 ms");
}

TEST_F(LocationsScreenTest, RefreshDuringABatchEmptiesTheFiguresAndDropsTheOldBatchsLateAnswers) {
    connectFirst();
    control.delays[QStringLiteral("/proxies/node-a/delay")] = 100ms;
    control.delays[QStringLiteral("/proxies/node-b/delay")] = 3s;
    control.delays[QStringLiteral("/proxies/node-c/delay")] = 100ms;
    open();
    time.advance(200ms);
    settle();
    EXPECT_EQ(kind(1), Kind::figure);
    EXPECT_EQ(kind(3), Kind::pending);

    QTest::mouseClick(find<IconButton>("refreshPings"), Qt::LeftButton);
    time.advance(1ms);
    settle();
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(kind(row), Kind::pending) << row;
    EXPECT_EQ(find<IconButton>("refreshPings")->toolTip(), "Обновить пинг");

    time.advance(200ms);
    settle();
    EXPECT_EQ(kind(1), Kind::figure);
    controlApi.delays["node-b"] = 77;
    // The old batch's node-b answers first and is dropped; the new one answers 200 ms later.
    time.advance(2600ms);
    settle();
    EXPECT_EQ(kind(3), Kind::pending);
    time.advance(200ms);
    settle();
    EXPECT_EQ(figure(3), "77 ms");
}

TEST_F(LocationsScreenTest, ChoosingWhileConnectedSwitchesTheRunningCoreAndClosesAtOnce) {
    connectFirst();
    const std::size_t starts = delegate->starts.size();
    open();
    tap(2);  // Germany (Berlin)
    // Closed at once; the switch goes on in the controller.
    EXPECT_FALSE(onTop());
    EXPECT_EQ(root->navigator().current(), home.data());
    time.advance(2s);
    settle();
    EXPECT_EQ(stage(), VpnStage::connected);
    ASSERT_FALSE(controlApi.selections.empty());
    EXPECT_EQ(controlApi.selections.back(), std::make_pair(QString("proxy"), QString("node-c")));
    EXPECT_EQ(delegate->starts.size(), starts);
    ASSERT_TRUE(graph->read(selectedLocationProvider).state());
    EXPECT_EQ(graph->read(selectedLocationProvider).state()->tag, "node-c");

    // The next opening marks it; the automatic row goes back to the group.
    open();
    EXPECT_EQ(kind(0), Kind::nothing);
    EXPECT_EQ(kind(2), Kind::chosenMark);
    tap(0);
    EXPECT_FALSE(onTop());
    time.advance(2s);
    EXPECT_EQ(controlApi.selections.back(), std::make_pair(QString("proxy"), QString("auto")));
    EXPECT_FALSE(graph->read(selectedLocationProvider).state());
    EXPECT_EQ(delegate->starts.size(), starts);
}

TEST_F(LocationsScreenTest, AChoiceMadeElsewhereMovesTheMark) {
    connectFirst();
    open();
    time.advance(10ms);
    settle();
    EXPECT_EQ(kind(3), Kind::figure);
    graph->read(selectedLocationProvider).set(ServerLocation{"node-b", "Finland", "", "🇫🇮"});
    EXPECT_EQ(kind(0), Kind::nothing);
    EXPECT_EQ(kind(3), Kind::chosenMark);
    EXPECT_EQ(figure(3), "");
}

TEST_F(LocationsScreenTest, AnswersArrivingAfterTheScreenClosedReachOnlyTheGraph) {
    connectFirst();
    for (const char* tag : {"node-a", "node-b", "node-c"})
        control.delays[QStringLiteral("/proxies/%1/delay").arg(tag)] = 2s;
    open();
    time.advance(10ms);
    QTest::mouseClick(screen->findChild<TitleBar*>()->backButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen.isNull());
    time.advance(2s);
    settle();
    EXPECT_EQ(graph->read(nodePingsProvider).state().size(), 3);
}

TEST_F(LocationsScreenTest, TheOpenScreenFollowsALanguageSwitch) {
    // A node without an address, so that the measurement opens no socket.
    answerProfile(profileConfig(), {{"active", true}}, {{{"tag", "gone"}, {"country", "Chile"}, {"city", ""}, {"flag", "🇨🇱"}}});
    signIn();
    open();
    time.advance(100ms);
    settle();
    auto* title = screen->findChild<TitleBar*>();
    EXPECT_EQ(title->title(), "Location");
    graph->read(localeProvider).set(QStringLiteral("ru"));
    settle();
    EXPECT_EQ(title->title(), "Локация");
    EXPECT_EQ(model().tile(0).title, "Авто");
    EXPECT_EQ(model().tile(0).subtitle, "Самая быстрая нода");
    graph->read(localeProvider).set(QStringLiteral("zh"));
    settle();
    EXPECT_EQ(title->title(), "位置");
    EXPECT_EQ(model().tile(0).title, "自动");
}

// A backend that names countries in Russian: the rows name them in the window's language, from the
// flag; a location without a country flag keeps the backend's name, the city stays as written.
TEST_F(LocationsScreenTest, CountriesAreNamedInTheWindowsLanguage) {
    answerProfile(profileConfig(), {{"active", true}},
                  {{{"tag", "gone"}, {"country", "Нидерланды"}, {"city", "Амстердам"}, {"flag", "🇳🇱"}},
                   {{"tag", "gone-too"}, {"country", "Атлантида"}, {"city", ""}, {"flag", "🌐"}}});
    signIn();
    open();
    time.advance(100ms);
    settle();
    EXPECT_EQ(titles(), QStringList({"Auto", "Netherlands", "Атлантида"}));
    EXPECT_EQ(model().tile(1).subtitle, "Амстердам");
    graph->read(localeProvider).set(QStringLiteral("ru"));
    settle();
    EXPECT_EQ(titles(), QStringList({"Авто", "Нидерланды", "Атлантида"}));
    graph->read(localeProvider).set(QStringLiteral("zh"));
    settle();
    EXPECT_EQ(titles(), QStringList({"自动", "荷兰", "Атлантида"}));
}

TEST_F(LocationsScreenTest, WithoutATunnelNodesAreMeasuredDirectlyAndAnUnknownNodeFailsAtOnce) {
    // Neither node is in the configuration: no address to reach, so no socket is opened.
    answerProfile(profileConfig(), {{"active", true}},
                  {{{"tag", "gone"}, {"country", "Chile"}, {"city", ""}, {"flag", "🇨🇱"}},
                   {{"tag", "gone-too"}, {"country", "Peru"}, {"city", ""}, {"flag", "🇵🇪"}}});
    signIn();
    open();
    time.advance(10ms);
    settle();
    // Not through the core: the control API is never asked.
    EXPECT_TRUE(measured().isEmpty());
    EXPECT_EQ(titles(), QStringList({"Auto", "Chile", "Peru"}));
    EXPECT_EQ(kind(1), Kind::failed);
    EXPECT_EQ(kind(2), Kind::failed);
    EXPECT_DOUBLE_EQ(model().tile(1).opacity(), 0.4);
}
