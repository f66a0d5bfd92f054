/*
 * Exercises the traffic screen reached from home while connected: it reads the core's traffic
 * stream only while it is on screen and the window shows, turns pushed per-second rates into rate
 * labels and a one-minute graph, says in words why the graph is empty or paused, and lists this
 * session's totals, duration, node and exit address. The fixture registers a ConnectionScreen
 * factory on the root, opens it through home's traffic button, and feeds one second at a time by
 * advancing virtual time and pushing rates.
 */
#include "home_fixture.h"

#include "main/navigator.h"
#include "screens/connection/connection_screen.h"
#include "views/icon_button.h"
#include "views/list_row.h"
#include "views/themed_label.h"
#include "views/traffic_graph.h"

#include <QTest>

using namespace std::chrono_literals;

namespace veltvpn::test {
namespace {

// No-break spaces used in formatted figures become plain spaces so expectations can be typed
// normally.
QString readable(QString text) { return text.replace(QChar(0x00A0), QLatin1Char(' ')); }

class ConnectionScreenTest : public HomeTest {
protected:
    // The traffic monitor is read once so it exists, and the root gets a factory for the
    // connection screen, which it has no other way to build here.
    void showHomeWithTrafficView(const QString& language = QStringLiteral("en")) {
        showHome(language);
        graph->read(trafficMonitorProvider);  // the tray builds it in the application; there is no tray here
        ScreenMakers makers = root->screens();
        makers.connection = [](AppGraph& graph) -> QWidget* { return new ConnectionScreen(graph); };
        root->setScreens(makers);
    }
    ConnectionScreen* openTrafficView() {
        click(home->trafficButton());
        settle();
        // Null when the navigator's current screen is not a ConnectionScreen, such as when the
        // button did not open it.
        return qobject_cast<ConnectionScreen*>(root->navigator().current());
    }
    // One second of the core's stream.
    void second(TrafficRates rates) {
        // Time moves first so each pushed sample lands one second after the last.
        time.advance(1s);
        traffic->push(rates);
    }
    QString text(const char* name) const { return readable(find<QLabel>(name)->text()); }
    QString row(const char* name) const { return readable(find<ListRow>(name)->subtitle()); }
    QString message() const { return find<TrafficGraph>("trafficGraph")->message(); }
};

TEST_F(ConnectionScreenTest, HomeLeadsThereOnlyWhileConnectedAndItReadsTheCoreOnlyWhileSeen) {
    showHomeWithTrafficView();
    EXPECT_TRUE(home->trafficButton()->isHidden());
    connectFromHome();
    ASSERT_FALSE(home->trafficButton()->isHidden());
    EXPECT_EQ(home->trafficButton()->toolTip(), "Traffic and connection details");
    EXPECT_EQ(home->trafficButton()->focusPolicy(), Qt::StrongFocus);
    time.advance(1min);
    EXPECT_EQ(traffic->opens, 0) << "home alone reads no figures";

    ConnectionScreen* view = openTrafficView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(traffic->isOpen());
    // Rates are upload then download: 120,400 B/s shows as "120 kB/s" and 2,140,000 as "2.1 MB/s".
    second({120'400, 2'140'000});
    EXPECT_EQ(text("downloadRate"), "2.1 MB/s");
    EXPECT_EQ(text("uploadRate"), "120 kB/s");
    EXPECT_EQ(readable(view->trafficGraph()->accessibleDescription()), "Download 2.1 MB/s, upload 120 kB/s");
    EXPECT_EQ(view->trafficGraph()->accessibleName(), "Traffic over the last minute");

    // Hidden in the tray: the stream closes, and opens again when the window is back.
    graph->read(windowShownProvider).set(false);
    // Hiding the window closes the stream at once; showing it again reopens it.
    EXPECT_FALSE(traffic->isOpen());
    graph->read(windowShownProvider).set(true);
    EXPECT_TRUE(traffic->isOpen());

    // Escape goes back home, and the figures stop.
    QTest::keyClick(view, Qt::Key_Escape);
    settle();
    EXPECT_EQ(root->navigator().current(), home.data());
    EXPECT_FALSE(traffic->isOpen());
    // Two opens: one when the screen appeared, one when the window came back.
    EXPECT_EQ(traffic->opens, 2);
}

TEST_F(ConnectionScreenTest, SaysInWordsWhatTheGraphCannotShow) {
    showHomeWithTrafficView();
    connectFromHome();
    openTrafficView();
    EXPECT_EQ(message(), "Waiting for the first figures…");
    EXPECT_EQ(text("downloadRate"), "—");

    // Any non-zero second clears the waiting message.
    second({0, 5000});
    EXPECT_EQ(message(), "");
    // Sixty zero seconds fill the whole minute, so the empty-minute message appears.
    for (int i = 0; i < 60; ++i) second({0, 0});
    EXPECT_EQ(message(), "No traffic in the last minute");
    EXPECT_EQ(text("downloadRate"), "0 B/s");

    auto stop = controller().disconnect();
    time.advance(5s);
    // Five seconds after a disconnect the screen reports not connected and clears the rate.
    EXPECT_EQ(message(), "Not connected");
    EXPECT_EQ(text("downloadRate"), "—");
}

TEST_F(ConnectionScreenTest, ARepairIsSaidAndShownAsAGap) {
    showHomeWithTrafficView();
    connectFromHome();
    openTrafficView();
    second({0, 5000});
    exitIpAnswers = false;
    // With both probes failing the health check sees no traffic; the loop allows up to 40 seconds
    // for the reconnecting stage.
    probeAnswers = false;
    // The health check finds no traffic: the controller schedules a repair.
    for (int i = 0; i < 40 && stage() != VpnStage::reconnecting; ++i) second({0, 0});
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    EXPECT_EQ(message(), "Reconnecting — the graph resumes when the tunnel is back");
    // Point count just before a second spent reconnecting, which must add no point.
    const qsizetype drawn = graph->read(trafficMonitorProvider).state().points.size();
    second({0, 0});
    EXPECT_EQ(graph->read(trafficMonitorProvider).state().points.size(), drawn) << "no zero drawn over the outage";
}

TEST_F(ConnectionScreenTest, TotalsTimeNodeAndExitAddressOfThisSession) {
    showHomeWithTrafficView(QStringLiteral("ru"));
    connectFromHome();
    // Core totals of 10,400,000 up and 52,428,800 down, already counted before the screen opens.
    traffic->coreTotals = TrafficTotals{10'400'000, 52'428'800};
    time.advance(65s);
    openTrafficView();
    // 65 seconds connected prints as 0:01:05.
    EXPECT_EQ(row("timeConnected"), "0:01:05");
    EXPECT_EQ(row("totalDownloaded"), "—");
    EXPECT_EQ(row("exitAddress"), "Ещё не проверен");
    // The totals read takes this long, so they appear only after it.
    time.advance(traffic->totalsTakes);
    second({1000, 2'000'000});
    // 52,428,800 plus the 2,000,000 of this second gives 54,428,800, shown as 54 МБ; upload
    // 10,401,000 gives 10 МБ.
    EXPECT_EQ(row("totalDownloaded"), "54 МБ");
    EXPECT_EQ(row("totalUploaded"), "10 МБ");
    // The Russian locale uses a decimal comma.
    EXPECT_EQ(text("downloadRate"), "2,0 МБ/с");
    EXPECT_EQ(row("timeConnected"), "0:01:06");

    graph->read(lastExitCheckProvider).set(ExitCheckRecord{QStringLiteral("198.51.100.20"), time.now()});
    EXPECT_EQ(row("exitAddress"), "198.51.100.20");
    ASSERT_TRUE(graph->read(autoNodeProvider).state().has_value());
    // The flag may be written as its letters or as the emoji, so both starts are accepted.
    EXPECT_TRUE(row("nodeInUse").startsWith("NL Нидерланды") || row("nodeInUse").startsWith("🇳🇱 Нидерланды"))
        << row("nodeInUse").toStdString();
    EXPECT_TRUE(row("nodeInUse").endsWith(" ms")) << "the node's delay, asked once";
}

}  // namespace
}  // namespace veltvpn::test
