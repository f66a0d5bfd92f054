// The tray: menu and tooltip per published status, its actions on the controller, close and quit.
#include "connection_fixture.h"
#include "fake_platform.h"
#include "fake_tray.h"

#include "base/detached_task.h"
#include "platform/tray_facility.h"
#include "views/desktop_tray.h"
#include "l10n/app_localizations.h"

#include <QIcon>
#include <QLabel>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Registers the fake tray and window facilities with the platform in the constructor, so they are
// already in place when a test calls makeTray.
class DesktopTrayTest : public ConnectionTest {
protected:
    DesktopTrayTest() {
        platform.registerService<TrayFacility>(QStringLiteral("tray"), tray);
        platform.registerService<WindowFacility>(QStringLiteral("window"), window);
    }
    // Destroys the tray view before the fixture's other members and its base.
    ~DesktopTrayTest() override { view.reset(); }

    // Construction reads the fake tray's state, so tests set failIcon or available before calling
    // this.
    void makeTray() { view = std::make_unique<DesktopTray>(*graph, new QLabel("content")); }
    QStringList menuLayout() const {
        QStringList layout;
        // Flattens the fake tray's current menu into "key=label" strings, with "-" for separators,
        // so a whole menu compares as one list.
        for (const auto& item : tray->menu) layout << (item.separator ? QStringLiteral("-") : item.key + "=" + item.label);
        return layout;
    }

    std::shared_ptr<FakeTray> tray = std::make_shared<FakeTray>();
    std::shared_ptr<FakeWindowFacility> window = std::make_shared<FakeWindowFacility>();
    std::unique_ptr<DesktopTray> view;
};

// The expected menu in the default language: show, separator, connect, disconnect, separator,
// quit.
const QStringList sixItems{"show=Открыть VeltVPN", "-", "connect=Подключить", "disconnect=Отключить", "-", "quit=Выход"};

}  // namespace

TEST_F(DesktopTrayTest, CreationSetsIconMenuTooltipAndPreventsClose) {
    makeTray();
    EXPECT_EQ(tray->icon, ":/assets/tray_icon.png");
    EXPECT_FALSE(QIcon(tray->icon).isNull());
    EXPECT_EQ(menuLayout(), sixItems);
    EXPECT_EQ(tray->toolTip, "VeltVPN — отключено");
    EXPECT_TRUE(static_cast<bool>(window->closeHandler));
}

TEST_F(DesktopTrayTest, EveryPublishedStatusRebuildsTheSameMenuWithFreshIdsAndItsTooltip) {
    makeTray();
    // menusSet counts the menus handed to the tray; it must grow once the status changes.
    const int first = tray->menusSet;
    // The connect item's id before any rebuild, kept to prove that ids change.
    const int oldConnectId = tray->idOf("connect");
    signIn();
    startDetached(controller().connect(), "test connect");
    EXPECT_EQ(tray->toolTip, "VeltVPN — подключение…");
    EXPECT_GT(tray->menusSet, first);
    EXPECT_EQ(menuLayout(), sixItems);
    // Each rebuild hands out new ids, so the old connect id no longer names an item.
    EXPECT_NE(tray->idOf("connect"), oldConnectId);
    // 1700 ms of virtual time is enough for the fake connect to reach connected; other tests use
    // the same step.
    time.advance(1700ms);
    EXPECT_EQ(tray->toolTip, "VeltVPN — подключено");
    EXPECT_EQ(menuLayout(), sixItems);
    // A click on an item of a menu that was replaced is dropped.
    tray->events.menuItemClick(oldConnectId);
    // The click on the stale id changed nothing: the stage is still connected.
    EXPECT_EQ(stage(), VpnStage::connected);
}

TEST_F(DesktopTrayTest, TooltipWordsByStage) {
    const std::vector<std::pair<VpnStage, QString>> table{
        {VpnStage::disconnected, "VeltVPN — отключено"}, {VpnStage::connecting, "VeltVPN — подключение…"},
        {VpnStage::connected, "VeltVPN — подключено"},   {VpnStage::reconnecting, "VeltVPN — подключение…"},
        {VpnStage::error, "VeltVPN — отключено"}};
    // Five stages map to three texts: error reads as disconnected, and reconnecting reads like
    // connecting.
    for (const auto& [stage, text] : table) EXPECT_EQ(DesktopTray::toolTipFor(stage), text) << stageName(stage);
}

TEST_F(DesktopTrayTest, WhileTheFiguresFlowTheTooltipCarriesTheSpeedsAndDropsThemWhenTheyStop) {
    makeTray();
    signIn();
    startDetached(controller().connect(), "test connect");
    time.advance(1700ms);
    ASSERT_EQ(tray->toolTip, "VeltVPN — подключено");
    // Someone watches the figures (the connection view): the tooltip follows each second.
    Registration watch = graph->read(trafficMonitorProvider).watch();
    time.advance(1s);
    // The first figure is the upload and the second the download. The tooltip lists the download
    // first, so 2,140,000 shows as "↓ 2.1 MB/s" and 120,400 as "↑ 120 kB/s".
    traffic->push({120'400, 2'140'000});
    // The formatter separates number and unit with a non-breaking space, which is turned into a
    // plain space before comparing.
    EXPECT_EQ(QString(tray->toolTip).replace(QChar(0x00A0), ' '), "VeltVPN — подключено\n↓ 2.1 MB/s  ↑ 120 kB/s");
    // Nobody watches: the stream closes and the speeds leave with it.
    watch.cancel();
    EXPECT_EQ(tray->toolTip, "VeltVPN — подключено");

    // A report with one fresh sample at time 1000. Speeds are shown neither while reconnecting nor
    // once the sample is freshFor plus 1 past its time.
    const TrafficReport report{true, {TrafficPoint{1000, {5, 50}, true}}, std::nullopt, std::nullopt};
    const AppLocalizations& en = lookupAppLocalizations("en");
    EXPECT_EQ(DesktopTray::toolTipFor(VpnStage::reconnecting, report, 1000, en), "VeltVPN — подключение…");
    EXPECT_EQ(DesktopTray::toolTipFor(VpnStage::connected, report, 1000 + TrafficMonitor::freshFor.count() + 1, en),
              "VeltVPN — подключено");
}

TEST_F(DesktopTrayTest, AnErrorStatusReadsDisconnected) {
    makeTray();
    // No token: the connect ends in an error.
    startDetached(controller().connect(), "test connect");
    // Two seconds let the connect without a token settle in the error stage.
    time.advance(2s);
    ASSERT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(tray->toolTip, "VeltVPN — отключено");
    EXPECT_EQ(menuLayout(), sixItems);
}

TEST_F(DesktopTrayTest, MenuConnectsAndDisconnectsInEveryStage) {
    makeTray();
    signIn();
    tray->choose("connect");
    EXPECT_EQ(stage(), VpnStage::connecting);
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    tray->choose("connect");  // again while connected: the controller decides
    time.advance(2s);
    EXPECT_EQ(stage(), VpnStage::connected);

    tray->choose("disconnect");
    time.advance(2s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    tray->choose("disconnect");  // again while disconnected
    time.advance(2s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_EQ(tray->toolTip, "VeltVPN — отключено");
}

TEST_F(DesktopTrayTest, LeftClickAndShowBringTheWindowBackRightClickPopsTheMenu) {
    makeTray();
    window->calls.clear();
    tray->events.iconMouseDown();
    EXPECT_EQ(window->calls, QStringList({"show", "focus"}));
    window->calls.clear();
    tray->choose("show");
    EXPECT_EQ(window->calls, QStringList({"show", "focus"}));
    tray->events.iconRightMouseDown();
    EXPECT_EQ(tray->popUps, 1);
}

TEST_F(DesktopTrayTest, AClickOnATrayMessageBringsTheWindowBack) {
    makeTray();
    window->calls.clear();
    ASSERT_TRUE(static_cast<bool>(tray->events.messageClick));
    tray->events.messageClick();
    EXPECT_EQ(window->calls, QStringList({"show", "focus"}));
}

TEST_F(DesktopTrayTest, ADropWhileTheWindowIsHiddenIsToldThroughTheTray) {
    makeTray();
    connectAndVerify();
    // Both health checks fail. After 40 s a repair starts, and with the window hidden the tray
    // carries one message.
    exitIpAnswers = probeAnswers = false;
    time.advance(40s);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    ASSERT_EQ(tray->messages.size(), 1);
    EXPECT_EQ(tray->messages[0].first, "Connection lost");
}

TEST_F(DesktopTrayTest, ClosingHidesTheWindowAndKeepsTheTunnel) {
    connectAndVerify();
    makeTray();
    window->visible = true;
    // Calls the close handler the tray installed at creation, as a window close would.
    window->closeHandler();
    EXPECT_FALSE(window->visible);
    EXPECT_FALSE(window->calls.contains("destroy"));
    EXPECT_FALSE(tray->destroyed);
    // Five seconds later the tunnel is still connected, so closing only hid the window.
    time.advance(5s);
    EXPECT_EQ(stage(), VpnStage::connected);
}

TEST_F(DesktopTrayTest, QuitStopsTheTunnelThenRemovesTheIconAndDestroysTheWindow) {
    connectAndVerify();
    makeTray();
    tray->choose("quit");
    EXPECT_FALSE(static_cast<bool>(window->closeHandler));  // closing is no longer prevented
    // Three seconds let the disconnect finish; only after it are the icon removed and the window
    // destroyed as the last call.
    time.advance(3s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_FALSE(delegate->running);
    EXPECT_TRUE(tray->destroyed);
    EXPECT_EQ(window->calls.last(), "destroy");
}

TEST_F(DesktopTrayTest, WithoutATrayClosingQuitsInsteadOfStrandingAHiddenWindow) {
    // With the tray marked unavailable before the view is made, closing the window has to quit the
    // application.
    tray->available = false;
    connectAndVerify();
    makeTray();
    window->visible = true;
    window->closeHandler();
    time.advance(3s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_FALSE(window->calls.contains("hide"));
    EXPECT_EQ(window->calls.last(), "destroy");
}

TEST_F(DesktopTrayTest, IconAndMenuFailuresAreSwallowed) {
    // Setting the icon fails; the view swallows it and still sets its menu.
    tray->failIcon = true;
    makeTray();
    EXPECT_TRUE(tray->icon.isEmpty());
    EXPECT_EQ(menuLayout(), sixItems);  // the menu still goes in

    // From here, menu updates fail. The connecting status leaves both the earlier menu and the
    // earlier tooltip in place. Once failing stops, the connected status goes through.
    tray->failMenu = true;
    signIn();
    startDetached(controller().connect(), "test connect");
    EXPECT_EQ(menuLayout(), sixItems);  // the previous menu stays
    EXPECT_EQ(tray->toolTip, "VeltVPN — отключено");
    tray->failMenu = false;
    time.advance(1700ms);
    EXPECT_EQ(tray->toolTip, "VeltVPN — подключено");
}
