// Connect, disconnect, toggle, profile refresh and the free hour, on virtual time.
#include "connection_fixture.h"

#include "state/settings_notifier.h"

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Counts how often a stage appears in the published sequence, returned as int so it compares with
// plain literals.
int count(const std::vector<VpnStage>& stages, VpnStage stage) {
    return static_cast<int>(std::count(stages.begin(), stages.end(), stage));
}

class ControllerTest : public ConnectionTest {
protected:
    // The free-hour answer of the backend.
    void answerOnboard(Json seconds) {
        // The earlier handler is kept, and every path other than /app/onboard still goes to it.
        // Calling this again stacks another wrapper, and the newest one answers onboard.
        auto scripted = backend.answer;
        backend.answer = [scripted, seconds](const HttpRequest& request) {
            if (request.url.path() != "/app/onboard") return scripted(request);
            Json body{{"config", Json{{"free", true}}}};
            // A null value leaves seconds_left out; the free-hour cases below show that this means
            // a full 3600 s.
            if (!seconds.is_null()) body["seconds_left"] = seconds;
            return ScriptedHttp::json(200, body);
        };
    }

    // These texts are passed into connectOnboard and published as given, so the tests compare them
    // exactly.
    const QString expired = QStringLiteral("Free hour is over");
    const QString failed = QStringLiteral("Couldn't start");
    const QString noPermission = QStringLiteral("No VPN permission");
};

}  // namespace

TEST_F(ControllerTest, EngineConnectedIsPublishedAsConnectingUntilTheVerificationPassesAfter800ms) {
    signIn();
    auto call = controller().connect();
    EXPECT_EQ(stage(), VpnStage::connecting);

    // The fake core counts as started after 900 ms, which is when connect resolves. The stage
    // still waits for the verification.
    time.advance(900ms);  // the core counts as started
    EXPECT_TRUE(call.isReady());
    EXPECT_EQ(stage(), VpnStage::connecting);
    // The verification runs 800 ms after the start, so at 799 ms no /ip request has been sent yet.
    time.advance(799ms);
    EXPECT_EQ(backend.count("/ip"), 0);
    EXPECT_EQ(stage(), VpnStage::connecting);

    time.advance(1ms);
    EXPECT_EQ(backend.count("/ip"), 1);
    EXPECT_EQ(stage(), VpnStage::connected);
    EXPECT_EQ(count(published, VpnStage::connected), 1);
    EXPECT_EQ(published.back(), VpnStage::connected);
    EXPECT_EQ(controller().state().location(), QStringLiteral("Авто"));
    ASSERT_EQ(delegate->starts.size(), 1u);
    // The marker first comes from the default profileConfig, proving the core runs the fetched
    // profile.
    EXPECT_NE(delegate->starts[0].find("\"marker\":\"first\""), std::string::npos);
}

TEST_F(ControllerTest, ConnectFailuresPublishTheirTextAndHaltWithoutACore) {
    // No token at all.
    auto call = controller().connect();
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(controller().state().error(), QStringLiteral("Не авторизован"));
    EXPECT_TRUE(backend.sent.empty());

    // A subscription that is not active.
    signIn();
    answerProfile(profileConfig(), {{"active", false}});
    auto again = controller().connect();
    EXPECT_EQ(controller().state().error(), QStringLiteral("Подписка истекла"));

    // The backend refuses the token.
    backend.answer = [](const HttpRequest&) { return ScriptedHttp::json(401, Json::object()); };
    auto third = controller().connect();
    EXPECT_EQ(controller().state().error(), QStringLiteral("Сессия недействительна, войдите снова"));
    EXPECT_TRUE(delegate->starts.empty());
    // Halted, not idle: the connection waits for the user, and nothing is scheduled.
    EXPECT_EQ(controller().phase(), Phase::halted);
    // No pending timers means no retry or refresh has been scheduled behind the error.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(ControllerTest, ExpiredSubscriptionFromTheCacheFailsWithExpired) {
    signIn();
    // A cached configuration and a subscription whose expiry is in the past. Since every request
    // throws, the subscription is judged from the cache and found expired.
    keychain->items.insert(QStringLiteral("veltvpn_singbox_config"), QStringLiteral("{\"outbounds\":[]}"));
    keychain->items.insert(QStringLiteral("veltvpn_subscription"),
                           QStringLiteral("{\"active\":true,\"expires_at\":\"2020-01-01T00:00:00Z\"}"));
    backend.answer = [](const HttpRequest&) -> HttpResponse {
        throw HttpError(HttpErrorKind::connectionError, QStringLiteral("refused"));
    };
    auto call = controller().connect();
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(controller().state().error(), QStringLiteral("Подписка истекла"));
}

TEST_F(ControllerTest, DisconnectDuringTheEngineStartStopsTheCoreAtOnceAndStartsNoRefresh) {
    signIn();
    auto call = controller().connect();
    time.advance(500ms);
    // The disconnect at 500 ms comes before the 900 ms start finishes. The core is stopped at
    // once, and the stage is already disconnected.
    auto stop = controller().disconnect();
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_FALSE(delegate->running);
    // When the overtaken start returns, it is not stopped a second time, and no core is counted as
    // running.
    time.advance(400ms);  // the start returns, overtaken: no second stop is needed
    EXPECT_TRUE(call.isReady());
    EXPECT_EQ(delegate->stops, 1);
    EXPECT_EQ(delegate->cores, 0);

    // Seven hours is past the 6 h refresh period, yet only the connect's own fetch happened, so no
    // refresh timer outlived the disconnect.
    time.advance(7h);
    EXPECT_EQ(backend.count("/app/config"), 1);
    EXPECT_EQ(backend.count("/ip"), 0);
    EXPECT_EQ(stage(), VpnStage::disconnected);
}

TEST_F(ControllerTest, ToggleConnectsFromDisconnectedAndErrorAndDisconnectsOtherwise) {
    signIn();
    auto first = controller().toggle();
    EXPECT_EQ(stage(), VpnStage::connecting);
    auto second = controller().toggle();
    EXPECT_EQ(stage(), VpnStage::disconnected);

    // A failing start puts the connection in error. From error, toggle connects again, just as it
    // does from disconnected.
    delegate->failStartsWith = QStringLiteral("sing-box завершился с кодом 2");
    auto third = controller().toggle();
    EXPECT_EQ(stage(), VpnStage::error);
    delegate->failStartsWith.reset();
    auto fourth = controller().toggle();
    EXPECT_EQ(stage(), VpnStage::connecting);
    // The 1700 ms are the 900 ms start plus the 800 ms verification.
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
    auto fifth = controller().toggle();
    EXPECT_EQ(stage(), VpnStage::disconnected);
}

TEST_F(ControllerTest, PeriodicRefreshRestartsTheCoreOnlyWhenTheConfigurationChanged) {
    connectAndVerify();
    const int fetchesAfterConnect = backend.count("/app/config");  // the connect and the refresh after verification
    EXPECT_EQ(fetchesAfterConnect, 2);

    // The periodic refresh runs every 6 h. An unchanged configuration leaves the first core
    // running.
    time.advance(6h);
    EXPECT_EQ(backend.count("/app/config"), 3);
    EXPECT_EQ(delegate->starts.size(), 1u);

    // The marker changes the configuration, so the next refresh restarts the core and the stage
    // returns to connecting until it is verified again.
    answerProfile(profileConfig("second"), {{"active", true}});
    time.advance(6h);
    EXPECT_EQ(delegate->starts.size(), 2u);
    EXPECT_NE(delegate->starts[1].find("\"marker\":\"second\""), std::string::npos);
    EXPECT_EQ(stage(), VpnStage::connecting);
    time.advance(1700ms);
    EXPECT_EQ(stage(), VpnStage::connected);
}

TEST_F(ControllerTest, CoreThatDiesWhileConnectedShowsTheEnginesErrorAndIsNotRepaired) {
    connectAndVerify();
    // A crash while connected goes straight to error with the core's text. For two minutes
    // afterwards there are no health checks, no re-picks and no restart.
    delegate->crash(QStringLiteral("sing-box завершился с кодом 2"));
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(controller().state().error(), QStringLiteral("sing-box завершился с кодом 2"));
    const int checks = backend.count("/ip");
    time.advance(2min);
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(delegate->starts.size(), 1u);
    EXPECT_TRUE(controlApi.selections.empty());
    EXPECT_EQ(backend.count("/ip"), checks);
}

TEST_F(ControllerTest, RefreshProfileWhileDisconnectedOnlyFetches) {
    signIn();
    // While disconnected, a refresh only fetches and completes without waiting on the clock.
    auto call = controller().refreshProfile();
    EXPECT_TRUE(call.isReady());
    EXPECT_EQ(backend.count("/app/config"), 1);
    EXPECT_TRUE(delegate->starts.empty());
    EXPECT_EQ(stage(), VpnStage::disconnected);
}

TEST_F(ControllerTest, FreeHourEndsAfterItsSecondsWithDisconnectedAndTheExpiredText) {
    const struct {
        Json seconds;
        Millis lasts;
    } cases[] = {{5, 5s}, {0, 1s}, {-30, 1s}, {Json(), 3600s}};
    for (const auto& c : cases) {
        answerOnboard(c.seconds);
        const qint64 start = time.elapsedMs();
        auto call = controller().connectOnboard(expired, failed, noPermission);
        time.advance(900ms);
        ASSERT_TRUE(call.isReady());
        time.advance(c.lasts - 1ms);
        EXPECT_NE(stage(), VpnStage::disconnected) << c.seconds.dump();
        time.advance(1ms);
        EXPECT_EQ(stage(), VpnStage::disconnected) << c.seconds.dump();
        EXPECT_EQ(controller().state().error(), expired);
        // The timer starts once the 900 ms start completes. For the 5 s case, it ends at 900 +
        // 5000 ms after the call.
        EXPECT_EQ(time.elapsedMs() - start, 900 + c.lasts.count());
        EXPECT_FALSE(delegate->running);
        // The core runs the config object from the onboard body as it stands.
        EXPECT_EQ(delegate->starts.back(), R"({"free":true})");
    }
}

TEST_F(ControllerTest, ANewFreeHourReplacesTheTimerOfTheOldOne) {
    answerOnboard(10);
    auto first = controller().connectOnboard(expired, failed, noPermission);
    time.advance(5s);
    answerOnboard(60);
    auto second = controller().connectOnboard(expired, failed, noPermission);
    // The first timer would have ended at 10.9 s. The second, started at 5 s, ends at 5 s + 900 ms
    // + 60 s = 65.9 s, which the total of 66 s passes.
    time.advance(20s);  // the first timer would have ended it by now
    EXPECT_NE(stage(), VpnStage::disconnected);
    time.advance(41s);
    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_EQ(controller().state().error(), expired);
}

TEST_F(ControllerTest, FreeHourWithoutAnAnswerFailsWithTheCallersTextAndClearsTheChosenLocation) {
    graph->read(selectedLocationProvider).set(ServerLocation{"node-a", "Германия", "Франкфурт", "🇩🇪"});
    auto call = controller().connectOnboard(expired, failed, noPermission);
    // No onboard answer is scripted, so all three tries fail. The caller's failed text is shown,
    // and the chosen location is cleared.
    time.advance(5s);  // three tries with pauses
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(controller().state().error(), failed);
    EXPECT_FALSE(graph->read(selectedLocationProvider).state().has_value());
    EXPECT_EQ(backend.count("/app/onboard"), 3);
}

TEST_F(ControllerTest, DisconnectWhileTheFreeConfigurationIsFetchedStartsNothing) {
    answerOnboard(3600);
    backend.delays["/app/onboard"] = 1s;
    auto call = controller().connectOnboard(expired, failed, noPermission);
    time.advance(500ms);
    // The disconnect at 500 ms lands inside the 1 s onboard fetch, so its answer starts no core.
    auto stop = controller().disconnect();
    time.advance(2s);
    EXPECT_TRUE(call.isReady());
    EXPECT_TRUE(delegate->starts.empty());
    EXPECT_EQ(stage(), VpnStage::disconnected);
}

TEST_F(ControllerTest, WakeOrNetworkChangeWhileConnectedChecksAtOnce) {
    connectAndVerify();
    const int checks = backend.count("/ip");
    exitIpAnswers = false;
    probeAnswers = false;
    // A wake checks at once. A single failure keeps the stage at connected.
    events->wake();
    EXPECT_EQ(backend.count("/ip"), checks + 1);
    EXPECT_EQ(stage(), VpnStage::connected);  // one failure is not yet a repair
    // The network change brings a second failed check in a row, which starts the repair.
    events->networkChanged();
    EXPECT_EQ(backend.count("/ip"), checks + 2);
    EXPECT_EQ(stage(), VpnStage::reconnecting);
}

TEST_F(ControllerTest, WakeWhileDisconnectedDoesNothing) {
    signIn();
    controller();
    // While disconnected, neither event sends any request.
    events->wake();
    events->networkChanged();
    EXPECT_TRUE(backend.sent.empty());
    EXPECT_EQ(stage(), VpnStage::disconnected);
}
