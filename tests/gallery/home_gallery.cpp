// The home screen in every stage, with and without a subscription expiry, with the automatic node
// and a chosen location; and the connection check's three verdicts.
#include "connection_fixture.h"
#include "gallery.h"
#include "screens/home/home_screen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>

namespace veltvpn::gallery {

namespace {

using namespace std::chrono_literals;

// The connection fixture's graph, outside a test: virtual time, scripted backend and core.
class HomeScene final : public test::ConnectionTest {
public:
    // Sets the subscription carried by the scene's profile answer. untilMarch is an active plan
    // with an expiry, and expired is inactive with an expiry. noExpiry and signedOut are both
    // active with no expiry; only signedOut skips signing in.
    enum class Subscribed { untilMarch, expired, noExpiry, signedOut };

    explicit HomeScene(Subscribed subscribed) {
        const Json subscription = subscribed == Subscribed::untilMarch
                                      ? Json{{"active", true}, {"plan", "Pro"}, {"expires_at", "2026-03-07T12:00:00Z"}}
                                  : subscribed == Subscribed::expired ? Json{{"active", false}, {"expires_at", "2025-12-01T00:00:00Z"}}
                                                                      : Json{{"active", true}};
        answerProfile(profileConfig(), subscription);
        if (subscribed != Subscribed::signedOut) signIn();
    }
    void TestBody() override {}

    // Selects every location whose tag matches, so an unknown tag leaves the selection as it was.
    // It dereferences the config's value, so the profile must already have loaded.
    void choose(const char* tag) {
        for (const auto& location : graph->read(configProvider).value()->locations)
            if (location.tag == QLatin1String(tag)) graph->read(selectedLocationProvider).set(location);
    }
    // A button that is not found is skipped silently, and the scene then renders the screen as it
    // stands.
    void press(const QString& name) {
        auto* button = home->findChild<QAbstractButton*>(name);
        if (button) QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    // After connect is pressed, virtual time runs 1700 ms for connected and 6200 ms for
    // reconnecting; reconnecting first switches off the exit IP and probe answers. Connecting and
    // error stop right after the press. Below, error is used only with the signed-out scene.
    void to(VpnStage stage) {
        if (stage == VpnStage::disconnected) return;
        if (stage == VpnStage::reconnecting) exitIpAnswers = probeAnswers = false;
        press(QStringLiteral("connectButton"));
        if (stage == VpnStage::connecting || stage == VpnStage::error) return;
        time.advance(stage == VpnStage::connected ? 1700ms : 6200ms);
    }

    using test::ConnectionTest::answerProfile;
    using test::ConnectionTest::backend;
    using test::ConnectionTest::graph;
    using test::ConnectionTest::profileConfig;
    using test::ConnectionTest::exitIpAnswers;
    using test::ConnectionTest::time;
    HomeScreen* home = nullptr;
};

using Arrange = std::function<void(HomeScene&)>;

// Each build makes a new scene, so every language and theme starts from a fresh graph and virtual
// clock. The screen is created before arrange runs, so presses find its buttons. keepWith ties the
// scene's lifetime to the screen. The shared pointer current hands the most recently built scene
// to afterShow, which always runs a pass of the event loop, even when no afterShow was given.
State scene(const char* name, HomeScene::Subscribed subscribed, Arrange arrange, Arrange afterShow = {}) {
    auto current = std::make_shared<HomeScene*>(nullptr);
    return {name,
            [=](const QString&) {
                auto owned = std::make_shared<HomeScene>(subscribed);
                HomeScene& s = *owned;
                s.home = new HomeScreen(*s.graph);
                arrange(s);
                *current = &s;
                keepWith(s.home, owned);
                return static_cast<QWidget*>(s.home);
            },
            [=](QWidget*) {
                if (afterShow) afterShow(**current);
                QCoreApplication::processEvents();
            }};
}

// With nodeKnown false the extra two seconds are skipped, so connected_auto_node_pending shows the
// screen before that point.
Arrange at(VpnStage stage, const char* chosen = nullptr, bool nodeKnown = true) {
    return [=](HomeScene& s) {
        if (chosen) s.choose(chosen);
        s.to(stage);
        if (stage == VpnStage::connected && nodeKnown) s.time.advance(2s);  // the node in use is known
    };
}

// Connected, then a check whose answer takes 86 ms.
Arrange check(std::function<void(HomeScene&)> script) {
    // The script runs before the delay is set and the button is pressed. That lets it change how
    // the backend answers, as no_response does by turning off exit IP answers.
    return [script](HomeScene& s) {
        script(s);
        s.backend.delays["/ip"] = 86ms;
        s.press(QStringLiteral("checkConnectionButton"));
        s.time.advance(86ms);
        s.time.advance(20s);  // no answer: both origins have given up
    };
}

using Sub = HomeScene::Subscribed;

// This is a fill entry, so the screen takes the whole 440 by 820 host with no margin.
const bool home = add({"home_screen",
                       {440, 820},
                       {
                           scene("disconnected_auto", Sub::untilMarch, at(VpnStage::disconnected)),
                           scene("disconnected_chosen", Sub::untilMarch, at(VpnStage::disconnected, "node-a")),
                           scene("connecting_auto", Sub::untilMarch, at(VpnStage::connecting)),
                           scene("connected_auto_node_pending", Sub::untilMarch, at(VpnStage::connected, nullptr, false)),
                           scene("connected_auto_node", Sub::untilMarch, at(VpnStage::connected)),
                           scene("connected_chosen", Sub::untilMarch, at(VpnStage::connected, "node-a")),
                           scene("connected_chosen_other_node", Sub::untilMarch,
                                 [](HomeScene& s) {
                                     // Connects with the automatic node first, then chooses a
                                     // location.
                                     at(VpnStage::connected)(s);
                                     s.choose("node-a");  // chosen, the core not switched yet
                                 }),
                           scene("reconnecting_auto", Sub::untilMarch, at(VpnStage::reconnecting)),
                           scene("error_signed_out", Sub::signedOut, at(VpnStage::error)),
                           scene("disconnected_expired", Sub::expired, at(VpnStage::disconnected)),
                           scene("disconnected_no_expiry", Sub::noExpiry, at(VpnStage::disconnected)),
                           scene("announcement_markup", Sub::untilMarch,
                                 [](HomeScene& s) {
                                     // A backend answer that looks like markup is shown as written.
                                     auto answer = s.backend.answer;
                                     // Only the announcement path is replaced; every other request
                                     // goes on to the answer that was set before.
                                     s.backend.answer = [answer](const HttpRequest& request) {
                                         if (request.url.path() != "/app/announcement") return answer(request);
                                         return test::ScriptedHttp::json(
                                             200, {{"id", 42},
                                                   {"title", "<h1 style='color:red'>Sale!</h1>"},
                                                   {"body", "<a href='https://example.com'>Renew <b>now</b></a>"}});
                                     };
                                 },
                                 [](HomeScene& s) {
                                     // Fires whatever is due at once on the virtual clock, then
                                     // waits 50 ms of real time while events are processed, so the
                                     // announcement answer can reach the screen before the grab.
                                     s.time.advance(1ms);
                                     QTest::qWait(50);
                                 }),
                           scene("connected_no_expiry_chosen", Sub::noExpiry, at(VpnStage::connected, "node-b")),
                       },
                       /*fill=*/true});

// In these scenes the check is the afterShow step, so it runs once the connected screen is shown,
// and the grab captures its outcome.
const bool verdicts = add({"connection_check",
                           {440, 820},
                           {
                               scene("protected", Sub::untilMarch, at(VpnStage::connected), check([](HomeScene&) {})),
                               scene("traffic_outside", Sub::untilMarch,
                                     [](HomeScene& s) {
                                         // Changes the fixture's config so its fourth outbound is
                                         // of type trojan. It then answers the profile with that
                                         // config and refreshes the config provider, all before
                                         // connecting, so the connection uses the changed config.
                                         Json config = HomeScene::profileConfig();
                                         config["outbounds"][3]["type"] = "trojan";
                                         s.answerProfile(config, {{"active", true}, {"expires_at", "2026-03-07T12:00:00Z"}});
                                         s.graph->refresh(configProvider);
                                         at(VpnStage::connected)(s);
                                     },
                                     check([](HomeScene&) {})),
                               scene("no_response", Sub::untilMarch, at(VpnStage::connected),
                                     check([](HomeScene& s) { s.exitIpAnswers = false; })),
                           },
                           /*fill=*/true});

}  // namespace

}  // namespace veltvpn::gallery
