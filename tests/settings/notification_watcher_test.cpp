// Notifications through the tray while the window is out of view: one per event the user did not
// cause, none for the user's own actions, none while the window is in view or the setting is off.
#include "connection_fixture.h"
#include "fake_platform.h"
#include "fake_tray.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "models/server_location.h"
#include "state/settings_notifier.h"
#include "views/notification_watcher.h"
#include "views/tunnel_news.h"

#include <QWidget>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace veltvpn {
// Names in failure messages instead of numbers.
void PrintTo(TunnelNews news, std::ostream* out) {
    // Indexed by the enumerator's int value, so the order must follow the TunnelNews enumerators.
    static const char* const names[] = {"none", "dropped", "ended", "back", "repairFailed", "repairIsSlow",
                                        "freeHourEnded"};
    *out << names[int(news)];
}
}  // namespace veltvpn

namespace {

// "K" connected, "C" connecting, "R" reconnecting, "D" disconnected, "E:text" error, "D:text" the free
// hour's end, "slow": the repair has gone on for long.
std::vector<TunnelNews> readAll(const QStringList& steps) {
    // Feeds the reader a chain of statuses, each derived from the one before, and collects every
    // news item other than none. A "slow" step asks the reader about a long repair without
    // changing the status.
    TunnelNewsReader reader;
    std::vector<TunnelNews> heard;
    // The chain starts disconnected, so a first "C" or "K" is a change away from disconnected.
    VpnStatus previous = disconnectedStatus;
    for (const QString& step : steps) {
        TunnelNews news = TunnelNews::none;
        if (step == "slow") {
            news = reader.repairTakesLong();
        } else {
            // "E:boom" splits into code "E" and text "boom". A step without a colon gives empty
            // text, which becomes no error text.
            const QString code = step.section(':', 0, 0);
            const QString text = step.section(':', 1);
            // Any other code, "D" included, means disconnected; "D:text" is how the free hour's
            // end is written.
            const VpnStage stage = code == "K"   ? VpnStage::connected
                                   : code == "C" ? VpnStage::connecting
                                   : code == "R" ? VpnStage::reconnecting
                                   : code == "E" ? VpnStage::error
                                                 : VpnStage::disconnected;
            const VpnStatus next =
                previous.copyWith(stage, std::nullopt, text.isEmpty() ? std::nullopt : std::optional<QString>(text));
            news = reader.read(previous, next);
            previous = next;
        }
        // Steps with no news leave nothing, so each case's list holds only real events.
        if (news != TunnelNews::none) heard.push_back(news);
    }
    return heard;
}

}  // namespace

TEST(TunnelNewsReader, TellsTheControllersEventsAndNotTheUsersActions) {
    using N = TunnelNews;
    const struct {
        const char* name;
        QStringList steps;
        std::vector<TunnelNews> news;
    } cases[] = {
        {"the user's connect", {"C", "K"}, {}},
        {"the user's location change or refresh", {"C", "K", "C", "K"}, {}},
        {"the user's disconnect", {"C", "K", "D"}, {}},
        {"the user's connect that fails", {"C", "E:sing-box завершился с кодом 1"}, {}},
        {"a connect that is repaired before it is verified", {"C", "R", "K"}, {}},
        {"a drop and the repair bringing it back", {"C", "K", "R", "K"}, {N::dropped, N::back}},
        {"the user's disconnect during a repair", {"C", "K", "R", "D"}, {N::dropped}},
        {"the user's connect during a repair", {"C", "K", "R", "C", "K"}, {N::dropped}},
        {"the user's connect during a repair, repaired in turn", {"C", "K", "R", "C", "R", "K"}, {N::dropped}},
        {"the core ending under a working tunnel", {"C", "K", "E:sing-box завершился с кодом 2"}, {N::ended}},
        {"a repair that ends in an error", {"C", "K", "R", "E:boom"}, {N::dropped, N::repairFailed}},
        {"a slow repair, told once, then back", {"C", "K", "R", "slow", "slow", "K"},
         {N::dropped, N::repairIsSlow, N::back}},
        {"a connect whose repair is slow is news from then on", {"C", "R", "slow", "K"},
         {N::repairIsSlow, N::back}},
        {"no slow repair without a repair", {"C", "K", "slow", "R", "K", "slow"}, {N::dropped, N::back}},
        {"each drop is one event", {"C", "K", "R", "K", "R", "K"}, {N::dropped, N::back, N::dropped, N::back}},
        {"the free hour's end, published once", {"C", "K", "D:Free hour is over", "D:Free hour is over"},
         {N::freeHourEnded}},
        {"the free hour's end during a repair", {"C", "K", "R", "D:Free hour is over"},
         {N::dropped, N::freeHourEnded}},
        {"the free hour's end, then the user's connect and disconnect", {"K", "D:over", "C", "D"},
         {N::freeHourEnded}},
    };
    // Each case's full list of news must match, in order; the case name is shown on failure.
    for (const auto& c : cases) EXPECT_EQ(readAll(c.steps), c.news) << c.name;
}

namespace {

class NotificationTest : public ConnectionTest {
protected:
    // English interface language, so the tray messages the tests compare are the English texts.
    NotificationTest() { view.setProperty(rootLanguageProperty(), QStringLiteral("en")); }
    // Destroys the watcher before the tray, window and view it was given.
    ~NotificationTest() override { watcher.reset(); }

    // Tests call this before the actions whose messages they count.
    void watch() { watcher = std::make_unique<NotificationWatcher>(*graph, tray, &window, &view); }
    // Two failed health checks in a row start a repair.
    void dropTunnel() {
        // Both health checks fail for 40 s, long enough for two failed checks and the repair to
        // start.
        exitIpAnswers = probeAnswers = false;
        time.advance(40s);
        ASSERT_EQ(stage(), VpnStage::reconnecting);
    }
    void heal() {
        // With the checks passing again, 20 s are enough for the repair to bring the tunnel back.
        exitIpAnswers = probeAnswers = true;
        time.advance(20s);
        ASSERT_EQ(stage(), VpnStage::connected);
    }
    void startFreeHour() {
        // The free hour lasts 3600 s; tests advance by that much to reach its end.
        freeHourSeconds = 3600;
        const AppLocalizations& texts = lookupAppLocalizations(QStringLiteral("en"));
        startDetached(controller().connectOnboard(texts.freeHourExpired(), texts.freeHourFailed(),
                                                  texts.freeHourNoPermission()),
                      "free hour");
        time.advance(1700ms);
        ASSERT_EQ(stage(), VpnStage::connected);
    }
    // Titles of the messages the fake tray received, in order.
    QStringList titles() const {
        QStringList all;
        for (const auto& message : tray.messages) all << message.first;
        return all;
    }
    // A profile whose subscription ends `in` from the virtual now, loaded.
    AsyncWatch<ConfigResult> profileEnding(std::chrono::hours in) {
        // The end is `in` after the virtual now, in UTC ISO form; a negative `in` gives a
        // subscription that has already ended.
        const QString end = time.now().addSecs(std::chrono::seconds(in).count()).toUTC().toString(Qt::ISODate);
        answerProfile(profileConfig(), {{"active", true}, {"expires_at", end.toStdString()}});
        signIn();
        auto watch = graph->watch(configProvider);
        // One second lets the profile load. The caller holds the returned watch for as long as it
        // needs the config loaded.
        time.advance(1s);
        return watch;
    }

    FakeTray tray;
    FakeWindowFacility window;  // hidden unless a test shows it
    QWidget view;
    std::unique_ptr<NotificationWatcher> watcher;
};

// One scenario of the table, with the fixture's parts in reach.
class NotificationWorld final : public NotificationTest {
public:
    void TestBody() override {}
    using NotificationTest::answerProfile;
    using NotificationTest::connectAndVerify;
    using NotificationTest::controller;
    using NotificationTest::delegate;
    using NotificationTest::dropTunnel;
    using NotificationTest::exitIpAnswers;
    using NotificationTest::heal;
    using NotificationTest::probeAnswers;
    using NotificationTest::profileConfig;
    using NotificationTest::profileEnding;
    using NotificationTest::profileLocations;
    using NotificationTest::stage;
    using NotificationTest::startFreeHour;
    using NotificationTest::time;
    using NotificationTest::titles;
    using NotificationTest::tray;
    using NotificationTest::watch;
};

}  // namespace

TEST(NotificationWatcher, OneMessagePerEventTheUserDidNotCauseOnTheRealController) {
    const QString dropped = "Connection lost", back = "Connection restored", slow = "Still reconnecting",
                  freeHour = "Free hour is over";
    const struct {
        const char* name;
        std::function<void(NotificationWorld&)> play;
        QStringList titles;
    } cases[] = {
        {"a drop starts the repair", [](NotificationWorld& w) { w.dropTunnel(); }, {dropped}},
        {"the core ends under a working tunnel",
         [](NotificationWorld& w) { w.delegate->crash(QStringLiteral("sing-box завершился с кодом 2")); }, {dropped}},
        {"the repair brings it back",
         [](NotificationWorld& w) {
             w.dropTunnel();
             w.heal();
         },
         {dropped, back}},
        {"the repair has not succeeded after three minutes, told once",
         [](NotificationWorld& w) {
             w.dropTunnel();
             // Five seconds before the slow-repair mark only the drop message exists. Thirty more
             // minutes add exactly one "still reconnecting" while the repair keeps going.
             w.time.advance(NotificationWatcher::slowRepair - 5s);
             EXPECT_EQ(w.tray.messages.size(), 1);
             w.time.advance(30min);
             EXPECT_EQ(w.stage(), VpnStage::reconnecting);
         },
         {dropped, slow}},
        {"back within three minutes: no slow-repair message later",
         [](NotificationWorld& w) {
             w.dropTunnel();
             w.heal();
             w.time.advance(10min);
         },
         {dropped, back}},
        {"the user's own disconnect",
         [](NotificationWorld& w) {
             // A disconnect the user asked for tells nothing.
             startDetached(w.controller().disconnect(), "disconnect");
             w.time.advance(5s);
             EXPECT_EQ(w.stage(), VpnStage::disconnected);
         },
         {}},
        {"the user's own location change",
         [](NotificationWorld& w) {
             // The first location of the profile; a switch the user makes restarts the tunnel
             // without a message.
             const ServerLocation germany = ServerLocation::listFromJson(NotificationWorld::profileLocations()).front();
             startDetached(w.controller().selectLocation(germany), "location");
             w.time.advance(5s);
             EXPECT_EQ(w.stage(), VpnStage::connected);
         },
         {}},
        {"the user's own refresh that restarts the core",
         [](NotificationWorld& w) {
             // A different config is answered, so the refresh really restarts the core.
             w.answerProfile(NotificationWorld::profileConfig("second"), {{"active", true}});
             startDetached(w.controller().refreshProfile(), "refresh");
             w.time.advance(5s);
             EXPECT_EQ(w.stage(), VpnStage::connected);
         },
         {}},
        {"the user's disconnect during a repair, then the user's connect",
         [](NotificationWorld& w) {
             w.dropTunnel();
             startDetached(w.controller().disconnect(), "disconnect");
             w.time.advance(5s);
             // After the user's disconnect during the repair, the checks pass again and the user
             // connects. Only the earlier drop is told.
             w.exitIpAnswers = w.probeAnswers = true;
             startDetached(w.controller().connect(), "connect");
             w.time.advance(10min);
             EXPECT_EQ(w.stage(), VpnStage::connected);
         },
         {dropped}},
    };
    // Each case gets a fresh world, watched and connected before its play runs, and its titles are
    // compared in full.
    for (const auto& c : cases) {
        NotificationWorld world;
        world.watch();
        world.connectAndVerify();
        c.play(world);
        EXPECT_EQ(world.titles(), c.titles) << c.name;
    }
    // The user's own connect from a stop.
    NotificationWorld world;
    world.watch();
    world.connectAndVerify();
    EXPECT_TRUE(world.titles().isEmpty());
    // The free hour's end, with no connect of the user's before it.
    NotificationWorld free;
    free.watch();
    free.startFreeHour();
    free.time.advance(3600s);
    EXPECT_EQ(free.titles(), QStringList{freeHour});
}

TEST_F(NotificationTest, TheCoresEndTellsItsReasonInTheInterfaceLanguage) {
    // Chinese is set before watch(). The core's reason, given in Russian, comes out in Chinese
    // along with the title.
    view.setProperty(rootLanguageProperty(), QStringLiteral("zh"));
    watch();
    connectAndVerify();
    delegate->crash(QStringLiteral("sing-box завершился с кодом 2"));
    ASSERT_EQ(tray.messages.size(), 1);
    EXPECT_EQ(tray.messages[0].first, "连接已断开");
    EXPECT_EQ(tray.messages[0].second, "sing-box 已退出，代码 2");
}

TEST_F(NotificationTest, TheFreeHourMessageCarriesItsText) {
    watch();
    startFreeHour();
    // Advancing by the whole free hour ends it and disconnects.
    time.advance(3600s);
    ASSERT_EQ(stage(), VpnStage::disconnected);
    ASSERT_EQ(tray.messages.size(), 1);
    EXPECT_EQ(tray.messages[0].second, "Free hour is over — activate a subscription in the bot.");
}

TEST_F(NotificationTest, NothingWhileTheWindowIsInViewOrTheSettingIsOff) {
    watch();
    connectAndVerify();
    window.visible = true;
    dropTunnel();
    EXPECT_TRUE(tray.messages.empty());
    // Minimised counts as out of view.
    window.minimized = true;
    heal();
    EXPECT_EQ(titles(), QStringList{"Connection restored"});

    // One millisecond lets the setting be stored. Then, with the window out of view, a drop and
    // ten more minutes add no message: the count stays 1.
    startDetached(graph->read(settingsProvider).setNotifications(false), "setting");
    time.advance(1ms);
    window.visible = window.minimized = false;
    dropTunnel();
    time.advance(10min);
    EXPECT_EQ(tray.messages.size(), 1);
    EXPECT_EQ(preferences->values.value("setting_notifications"), PreferenceValue(false));
}

TEST_F(NotificationTest, ATrayThatRefusesTheMessageIsNoFailure) {
    // The tray refuses every message. The watcher records none and the controller still goes on to
    // repair.
    tray.failMessage = true;
    watch();
    connectAndVerify();
    dropTunnel();
    EXPECT_TRUE(tray.messages.empty());
    EXPECT_EQ(stage(), VpnStage::reconnecting);
}

TEST_F(NotificationTest, TheSubscriptionsEndWithinThreeDaysIsToldOnceWhenOutOfView) {
    // 70 h is within three days, but the window is in view, so the first check tells nothing.
    auto profile = profileEnding(70h);
    window.visible = true;
    watch();
    watcher->checkSubscription();
    EXPECT_TRUE(tray.messages.empty());
    // The next look after the window was hidden tells it, once.
    window.visible = false;
    // The next periodic check after the window was hidden tells once; a further day adds nothing.
    time.advance(NotificationWatcher::subscriptionCheckPeriod);
    ASSERT_EQ(tray.messages.size(), 1);
    EXPECT_EQ(tray.messages[0].first, "Your subscription ends soon");
    EXPECT_EQ(tray.messages[0].second, "It is valid until Jan 3, 2026. Renew it in the bot to stay protected.");
    time.advance(24h);
    EXPECT_EQ(tray.messages.size(), 1);
}

TEST(NotificationWatcher, ASubscriptionFarFromItsEndOrAlreadyOverIsNotTold) {
    // 96 h is beyond three days, and -5 h has already ended; within an hour neither is told.
    const std::pair<const char*, std::chrono::hours> cases[] = {{"in four days", 96h}, {"ended", -5h}};
    for (const auto& [name, in] : cases) {
        NotificationWorld world;
        auto profile = world.profileEnding(in);
        world.watch();
        world.time.advance(1h);
        EXPECT_TRUE(world.tray.messages.empty()) << name;
    }
}
