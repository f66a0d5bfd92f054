// The home screen through the real state graph: the connect control per stage, the protection line,
// the error text, the check button, the subscription card and the way to the other screens.
#include "home_fixture.h"

#include "base/detached_task.h"
#include "l10n/app_localizations.h"
#include "main/navigator.h"
#include "screens/home/check_connection_button.h"
#include "theme/palette.h"
#include "views/action_button.h"
#include "views/connect_button.h"
#include "views/list_row.h"
#include "views/themed_label.h"

#include <QLabel>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// One stage of the connect control: how to reach it, then the expected colour, progress ring and
// label in English and Russian.
struct StageCase {
    const char* name;
    std::function<void(HomeTest&)> reach;
    VpnStage stage;
    QColor colour;
    bool ring;
    QString english;
    QString russian;
};

class HomeScreenTest : public HomeTest {
protected:
    void reach(const StageCase& c) { c.reach(*this); }
    ConnectButton* button() const { return find<ConnectButton>("connectButton"); }
    ThemedLabel* label(const char* name) const { return find<ThemedLabel>(name); }
    // Clicks the control with whatever token is stored; the error case relies on there being none.
    void connectWithoutToken() { click(find("connectButton")); }

    // Lets Reach call the protected helpers after casting.
    friend struct Reach;
};

// Static functions typed on HomeTest so they fit StageCase::reach; the cast to HomeScreenTest
// holds because every run is a StageTest.
struct Reach {
    static void nothing(HomeTest&) {}
    static void connecting(HomeTest& t) {
        // Signs in and clicks without advancing time, so the stage is still connecting.
        static_cast<HomeScreenTest&>(t).signIn();
        static_cast<HomeScreenTest&>(t).click(static_cast<HomeScreenTest&>(t).find("connectButton"));
    }
    static void connected(HomeTest& t) { static_cast<HomeScreenTest&>(t).connectFromHome(); }
    static void reconnecting(HomeTest& t) { static_cast<HomeScreenTest&>(t).reachReconnecting(); }
    static void error(HomeTest& t) { static_cast<HomeScreenTest&>(t).connectWithoutToken(); }
};

// Busy stages share the amber colour and are the only ones with a ring.
const std::vector<StageCase> stageCases{
    {"disconnected", Reach::nothing, VpnStage::disconnected, palette::brandBlue, false, "Connect", "Подключить"},
    {"connecting", Reach::connecting, VpnStage::connecting, palette::warningAmber, true, "Connecting…", "Подключение…"},
    {"connected", Reach::connected, VpnStage::connected, palette::accentTeal, false, "Connected", "Подключено"},
    {"reconnecting", Reach::reconnecting, VpnStage::reconnecting, palette::warningAmber, true, "Reconnecting…",
     "Переподключение…"},
    {"error", Reach::error, VpnStage::error, palette::dangerRed, false, "Error", "Ошибка"},
};

}  // namespace

class StageTest : public HomeScreenTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageTest, ConnectControlProtectionLineErrorTextAndCheckButtonFollowTheStage) {
    const StageCase& c = GetParam();
    showHome();
    reach(c);
    ASSERT_EQ(stage(), c.stage);
    time.advance(400ms);  // past the 300 ms colour slide
    EXPECT_EQ(button()->label(), c.english);
    EXPECT_EQ(button()->accessibleName(), c.english);
    EXPECT_EQ(button()->showsProgress(), c.ring);
    EXPECT_EQ(ConnectButton::colourOf(button()->stage()), c.colour);
    // Switching the locale relabels the control in place.
    graph->read(localeProvider).set(QStringLiteral("ru"));
    settle();
    EXPECT_EQ(button()->label(), c.russian);
    // The protection line: teal "protected" only while connected.
    const bool connected = c.stage == VpnStage::connected;
    EXPECT_EQ(label("protectionLine")->text(), connected ? "Соединение защищено" : "Вы не защищены");
    EXPECT_EQ(label("protectionLine")->colour() == palette::accentTeal, connected);
    // The error text only in error, the check button only while connected.
    EXPECT_EQ(label("errorText")->isVisibleTo(root.get()), c.stage == VpnStage::error);
    // The check button exists only while connected, both through home's accessor and by name.
    EXPECT_EQ(home->checkButton() != nullptr, connected);
    EXPECT_EQ(find<CheckConnectionButton>("checkConnection") != nullptr, connected);
    // A tap disconnects from the busy and connected stages.
    if (c.stage != VpnStage::disconnected && c.stage != VpnStage::error) {
        click(button());
        EXPECT_EQ(stage(), VpnStage::disconnected);
    }
}

INSTANTIATE_TEST_SUITE_P(Stages, StageTest, ::testing::ValuesIn(stageCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Chinese interface: the error the controller raises must be translated from that table.
TEST_F(HomeScreenTest, ErrorTextIsShownInTheInterfaceLanguageAndLeavesWithTheStage) {
    showHome(QStringLiteral("zh"));
    connectWithoutToken();
    ASSERT_EQ(stage(), VpnStage::error);
    ThemedLabel* error = label("errorText");
    EXPECT_TRUE(error->isVisibleTo(root.get()));
    // The controller's "Не авторизован", from the Chinese table.
    EXPECT_EQ(error->text(), "未登录");
    EXPECT_EQ(error->colour(), palette::dangerRed);

    // A tap in error starts a new connection.
    signIn();
    // A tap in error, now signed in, starts connecting and hides the error text.
    connectWithoutToken();
    EXPECT_EQ(stage(), VpnStage::connecting);
    EXPECT_FALSE(error->isVisibleTo(root.get()));
}

TEST_F(HomeScreenTest, CheckButtonLeavesWithTheConnectedStage) {
    showHome();
    connectFromHome();
    // A QPointer goes null when the widget is deleted, which proves the button is destroyed, not
    // just hidden.
    QPointer<CheckConnectionButton> check = home->checkButton();
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isVisibleTo(root.get()));
    EXPECT_EQ(check->button()->text(), "Check connection");
    click(find("connectButton"));  // a tap while connected disconnects
    settle();
    EXPECT_NE(stage(), VpnStage::connected);
    EXPECT_TRUE(check.isNull());
}

TEST_F(HomeScreenTest, ConnectedShowsTheNodeInUseUnderTheProtectionLineAndInTheLocationRow) {
    showHome();
    auto* row = find<ListRow>("locationRow");
    EXPECT_EQ(row->title(), "Location");
    EXPECT_EQ(row->subtitle(), "Auto (best node)");
    connectFromHome();
    // Two seconds let the node in use be known before it is read.
    time.advance(2s);
    EXPECT_EQ(label("protectionLocation")->text(), "🇳🇱 Netherlands");
    EXPECT_EQ(row->subtitle(), "Auto (best node) · 🇳🇱 Netherlands");
}

TEST_F(HomeScreenTest, TheOtherScreensOpenThroughTheRootsFactoriesAndBackReturnsHere) {
    showHome();
    // Without factories nothing opens.
    click(find("locationRow"));
    click(find("settingsButton"));
    EXPECT_EQ(root->navigator().current(), home.data());

    int made = 0;
    ScreenMakers makers = root->screens();
    // Counts calls so the end can show the locations factory ran once.
    makers.locations = [&made](AppGraph&) -> QWidget* {
        ++made;
        auto* screen = new QWidget();
        screen->setObjectName("locationsProbe");
        return screen;
    };
    makers.settings = [](AppGraph&) -> QWidget* {
        auto* screen = new QWidget();
        screen->setObjectName("settingsProbe");
        return screen;
    };
    root->setScreens(makers);
    click(find("locationRow"));
    EXPECT_EQ(root->navigator().current()->objectName(), "locationsProbe");
    // pop returns true when it removed a screen.
    EXPECT_TRUE(root->navigator().pop());
    EXPECT_EQ(root->navigator().current(), home.data());
    click(find("settingsButton"));
    EXPECT_EQ(root->navigator().current()->objectName(), "settingsProbe");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(find("settingsButton")->toolTip(), "Settings");
}

namespace {

// The text as read: the no-break space and the word joiner that hold the parts together are layout only.
QString readable(QString text) { return text.replace(QChar(0x00A0), QLatin1Char(' ')).remove(QChar(0x2060)); }

// One subscription answer and the card it should produce.
struct BannerCase {
    const char* name;
    Json subscription;
    QString title;
    QString subtitle;
    bool prominent;
};

}  // namespace

// The fixture's clock stands at 2026-01-01T00:00:00Z.
TEST_F(HomeScreenTest, SubscriptionCardFollowsTheSubscriptionRule) {
    // With the clock at midnight, an end 20 hours away gives 0 days and one 36 hours away gives 1:
    // whole days only.
    const std::vector<BannerCase> cases{
        {"active without expiry", {{"active", true}}, "Subscription active", "", false},
        {"plan, under a day left",
         {{"active", true}, {"plan", "Pro"}, {"expires_at", "2026-01-01T20:00:00Z"}},
         "Pro",
         "Valid until Jan 1, 2026 · 0 days left",
         false},
        {"one day left",
         {{"active", true}, {"expires_at", "2026-01-02T12:00:00Z"}},
         "Subscription active",
         "Valid until Jan 2, 2026 · 1 days left",
         false},
    };
    signIn();
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case answers its own subscription before a new home is built.
        answerProfile(profileConfig(), c.subscription);
        showHome();
        auto* row = find<ListRow>("subscriptionRow");
        EXPECT_EQ(row->title(), c.title);
        EXPECT_EQ(readable(row->subtitle()), c.subtitle);
        auto* renew = find<QAbstractButton>("renewButton");
        ASSERT_NE(renew, nullptr);
        EXPECT_TRUE(renew->isEnabled());
        EXPECT_EQ(static_cast<int>(qobject_cast<ActionButton*>(renew)->kind()),
                  static_cast<int>(c.prominent ? ActionButton::Kind::primary : ActionButton::Kind::text));
        // Dropping the root lets the next case build home again from the new answer.
        root.reset();
        settle();
    }
}

TEST_F(HomeScreenTest, SubscriptionCardShowsTheProfileFailureAndTheControlStillWorks) {
    // With no token the profile fails and the card shows that failure without a renew button.
    showHome(QStringLiteral("ru"));  // no token stored
    auto* row = find<ListRow>("subscriptionRow");
    EXPECT_EQ(row->title(), "Не удалось получить подписку");
    EXPECT_EQ(row->subtitle(), "Не авторизован");
    EXPECT_EQ(find("renewButton"), nullptr);
    signIn();
    // The connect control still works after signing in, even though the card showed a failure.
    click(find("connectButton"));
    EXPECT_EQ(stage(), VpnStage::connecting);
}

TEST_F(HomeScreenTest, AnEndedSubscriptionShowsTheExpiredCardWithAProminentRenew) {
    // The backend refuses the profile (402), or hands one whose subscription is over: the same card.
    const char* cases[] = {"402 from the backend", "inactive", "past its end"};
    // Restored at the top of each pass so the 402 wrapper from the first case does not stay for
    // the next.
    const auto scripted = backend.answer;
    signIn();
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        backend.answer = scripted;
        // Compares pointers, which holds because `name` comes from the same array.
        if (name == cases[0]) {
            backend.answer = [scripted](const HttpRequest& request) {
                if (request.url.path() == "/app/config") return ScriptedHttp::json(402, {{"error", "expired"}});
                return scripted(request);
            };
        } else {
            const Json ended = name == cases[1] ? Json{{"active", false}}
                                                : Json{{"active", true}, {"expires_at", "2025-12-30T00:00:00Z"}};
            answerProfile(profileConfig(), ended);
        }
        showHome();
        auto* row = find<ListRow>("subscriptionRow");
        EXPECT_EQ(row->title(), "Subscription expired");
        EXPECT_EQ(row->subtitle(), "Renew access in the bot");
        auto* renew = qobject_cast<ActionButton*>(find<QAbstractButton>("renewButton"));
        ASSERT_NE(renew, nullptr);
        EXPECT_EQ(renew->kind(), ActionButton::Kind::primary);
        EXPECT_TRUE(renew->isEnabled());
        root.reset();
        settle();
    }
}

TEST_F(HomeScreenTest, TheFreeHoursEndIsShownUnderTheControlUntilTheNextConnect) {
    const auto scripted = backend.answer;
    backend.answer = [scripted](const HttpRequest& request) {
        if (request.url.path() != "/app/onboard") return scripted(request);
        // The onboarding answer carries a free configuration with 3600 seconds left.
        return ScriptedHttp::json(200, {{"config", profileConfig("free")}, {"seconds_left", 3600}});
    };
    showHome();
    const AppLocalizations& en = lookupAppLocalizations("en");
    // Started with English texts, so the text shown when the hour ends is the English one.
    startDetached(controller().connectOnboard(en.freeHourExpired(), en.freeHourFailed(), en.freeHourNoPermission()),
                  "free hour");
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    // After the full 3600 seconds the controller disconnects and the error text explains why.
    time.advance(3600s);
    settle();
    ASSERT_EQ(stage(), VpnStage::disconnected);
    ThemedLabel* error = label("errorText");
    EXPECT_TRUE(error->isVisibleTo(root.get()));
    EXPECT_EQ(error->text(), "Free hour is over — activate a subscription in the bot.");
    EXPECT_EQ(error->colour(), palette::dangerRed);
    // A plain stop of the user's shows nothing; the next connect clears the text.
    signIn();
    click(button());
    EXPECT_EQ(stage(), VpnStage::connecting);
    EXPECT_FALSE(error->isVisibleTo(root.get()));
}

// A start to the tray builds home without ever showing it: nothing is rendered (no ICU names or dates)
// until the window shows, and a window closed to the tray falls behind the same way; each show catches
// up before its first frame.
TEST_F(HomeScreenTest, OffScreenTheScreenWaitsAndCatchesUpAsTheWindowShows) {
    graph->read(localeProvider).set(QStringLiteral("en"));
    signIn();
    answerProfile(profileConfig(), {{"active", true}, {"expires_at", "2026-01-02T12:00:00Z"}});
    // Builds the controller before the root so the screen finds it already in the graph.
    controller();
    root = std::make_unique<VeltVpnApp>(*graph, [this] { return home = new HomeScreen(*graph); },
                                        [] { return QStringList{QStringLiteral("en-US")}; });
    root->resize(440, 820);
    settle();
    auto* row = find<ListRow>("locationRow");
    auto* subscription = find<ListRow>("subscriptionRow");
    // Before the first show both subtitles are still empty.
    EXPECT_EQ(row->subtitle(), "");
    EXPECT_EQ(subscription->subtitle(), "");

    root->show();  // no events run in between: the texts are in before the first paint
    EXPECT_EQ(row->subtitle(), "Auto (best node)");
    EXPECT_EQ(readable(subscription->subtitle()), "Valid until Jan 2, 2026 · 1 days left");

    root->hide();
    startDetached(controller().connect(), "connect off screen");
    // Connecting while hidden must not redraw the control or add the check button.
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(button()->stage(), ConnectButton::Stage::disconnected) << "off screen nothing is redrawn";
    EXPECT_EQ(label("protectionLocation")->text(), "");
    EXPECT_EQ(home->checkButton(), nullptr);

    root->show();
    // Showing again brings the control, protection location, location row and check button up to
    // date at once.
    EXPECT_EQ(button()->stage(), ConnectButton::Stage::connected);
    EXPECT_EQ(label("protectionLocation")->text(), "🇳🇱 Netherlands");
    EXPECT_EQ(row->subtitle(), "Auto (best node) · 🇳🇱 Netherlands");
    EXPECT_NE(home->checkButton(), nullptr);
}
