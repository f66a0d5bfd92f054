/*
 * Checks, from a table of rows, where the splash screen sends the user once its pause ends. Each
 * row sets the fake keychain's onboarding flag, a stored token, the auto-connect preference and
 * possibly a read failure, then starts on the splash and moves virtual time. At 399 ms the splash
 * must still show, and at 400 ms the expected screen must show. Each row also checks that the
 * splash is replaced rather than kept beneath, whether the tunnel began connecting, and that no
 * /app/config request is made without a connection. A separate test checks that a splash replaced
 * before its pause ends sends the user nowhere.
 */
#include "first_run_fixture.h"
#include "screens/splash_screen.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// One routing case: the starting conditions, the screen expected after the pause, and whether a
// connection must have begun.
struct Route {
    const char* name;
    bool onboarded;
    bool token;
    bool autoConnect;
    const char* failing;  // "keychain", "token", "settings" or nothing
    const char* expected;
    bool connects;
};

class SplashRoutingTest : public FirstRunTest, public ::testing::WithParamInterface<Route> {};

}  // namespace

TEST_P(SplashRoutingTest, RoutesAfterThePause) {
    const Route& route = GetParam();
    if (route.onboarded) keychain->items.insert("veltvpn_onboarding_done", "1");
    if (route.token) signIn();
    preferences->values.insert("setting_auto_connect", route.autoConnect);
    // A null failing becomes an empty string, which matches none of the comparisons below.
    const QString failing = route.failing ? route.failing : "";
    if (failing == "keychain") keychain->failReads = "locked";
    if (failing == "settings") preferences->failReads = "unreadable";

    start(First::splash);
    // The token read fails after the flag was read.
    if (failing == "token") keychain->failReads = "locked";
    // One millisecond short of the pause, so the splash must still show; the next millisecond
    // reaches 400 ms.
    time.advance(399ms);
    settle();
    EXPECT_EQ(shown(), "splashScreen") << route.name;
    time.advance(1ms);
    settle();
    EXPECT_EQ(shown(), route.expected) << route.name;
    EXPECT_EQ(root->navigator().depth(), 1) << route.name << ": the splash cannot be gone back to";
    EXPECT_EQ(stage() == VpnStage::connecting, route.connects) << route.name;
    if (!route.connects) EXPECT_EQ(backend.count("/app/config"), 0) << route.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SplashRoutingTest,
    ::testing::Values(Route{"first start, with a token", false, true, true, nullptr, "onboardingScreen", false},
                      Route{"first start", false, false, false, nullptr, "onboardingScreen", false},
                      Route{"no token", true, false, false, nullptr, "loginScreen", false},
                      Route{"token, auto-connect", true, true, true, nullptr, "homeScreen", true},
                      Route{"token, no auto-connect", true, true, false, nullptr, "homeScreen", false},
                      Route{"keychain unreadable", true, true, true, "keychain", "onboardingScreen", false},
                      Route{"token unreadable", true, true, true, "token", "loginScreen", false},
                      Route{"settings unreadable", true, true, true, "settings", "homeScreen", false}),
    [](const auto& info) {
        // Makes a test name by turning every character that is not a letter or digit into '_', for
        // example "token, auto-connect" becomes "token__auto_connect".
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_F(FirstRunTest, SplashReplacedBeforeItsPauseEndsRoutesNowhere) {
    keychain->items.insert("veltvpn_onboarding_done", "1");
    start(First::splash);
    auto* other = new QWidget();
    other->setObjectName("elsewhere");
    root->navigator().replace(other);
    // Far past the 400 ms pause; the replaced splash must not navigate away from what replaced it.
    time.advance(1000ms);
    settle();
    EXPECT_EQ(shown(), "elsewhere");
}
