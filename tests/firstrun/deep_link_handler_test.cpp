/*
 * Tests how links of the app's scheme drive sign-in, through the FirstRunTest fixture: a link is
 * sent, settle() lets the work run, and the codes sent to the backend, the count of sign-ins, the
 * auth phase and the shown screen are checked. A code is acted on only when the link has the right
 * scheme and a code of six hex digits, and a link already acted on or seen while signed in is not
 * acted on again. Links given at launch sign in at once, and a failure to read launch information
 * still leaves links heard. No code or token may appear in the log.
 */
#include "first_run_fixture.h"
#include "finish.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

TEST_F(FirstRunTest, LinkWhileSignedOutSignsInOnceAndTheSameLinkAgainDoesNothing) {
    start(First::login);
    links->send("veltvpn://x?code=a1b2c3");
    settle();
    // One code sent for the link, and the user signed in.
    EXPECT_EQ(codesSent, QStringList{"a1b2c3"});
    EXPECT_EQ(graph->read(authProvider).state().phase, AuthPhase::loggedIn);
    // Signed in: nothing is left to do on the sign-in screen, the user goes on to home.
    EXPECT_EQ(shown(), "homeScreen");
    EXPECT_EQ(root->navigator().depth(), 1);
    // The same link once more: signIns() stays at 1, so a link once acted on is not sent again.
    links->send("veltvpn://x?code=a1b2c3");
    settle();
    EXPECT_EQ(signIns(), 1);
}

// Each case names a link and the code it should send; only the last two are accepted.
TEST_F(FirstRunTest, OnlyLinksOfTheSchemeWithSixHexDigitsAreActedOn) {
    struct Case {
        const char* link;
        const char* sent;  // nothing: ignored
    } cases[] = {
        {"https://x?code=a1b2c3", nullptr},
        {"veltvpn://x?code=a1b2c", nullptr},
        {"veltvpn://x?code=a1b2c3d", nullptr},
        {"veltvpn://x?code=a1b2cg", nullptr},
        {"veltvpn://x?other=a1b2c3", nullptr},
        {"veltvpn:x", nullptr},
        {"VELTVPN://anything/at/all?code=%20ABCDEF%20", "ABCDEF"},
        {"veltvpn://x?code=123456", "123456"},
    };
    start(First::login);
    for (const auto& c : cases) {
        codesSent.clear();
        links->send(QString::fromUtf8(c.link));
        settle();
        EXPECT_EQ(codesSent, c.sent ? QStringList{c.sent} : QStringList{}) << c.link;
        // Signed out again, so the next link may act.
        finish(graph->read(authProvider).logout());
        settle();
    }
}

// A link that comes while signed in is remembered: after sign-out the same link still does
// nothing, while a different code signs in.
TEST_F(FirstRunTest, LinkWhileSignedInIsRememberedAndIgnoredAfterSignOutToo) {
    signIn();
    start(First::login);
    settle();
    ASSERT_EQ(graph->read(authProvider).state().phase, AuthPhase::loggedIn);
    links->send("veltvpn://x?code=a1b2c3");
    settle();
    EXPECT_EQ(signIns(), 0);
    finish(graph->read(authProvider).logout());
    settle();
    links->send("veltvpn://x?code=a1b2c3");
    settle();
    EXPECT_EQ(signIns(), 0);
    links->send("veltvpn://x?code=123456");
    settle();
    EXPECT_EQ(codesSent, QStringList{"123456"});
}

TEST_F(FirstRunTest, LaunchingLinkSignsInAtOnce) {
    links->launchLink = QUrl("veltvpn://open?code=123456");
    start(First::splash);
    settle();
    EXPECT_EQ(codesSent, QStringList{"123456"});
}

// Even when launch information fails, the handler still hears later links.
TEST_F(FirstRunTest, FailingLaunchInformationStillListensForLinks) {
    links->failInitial = true;
    start(First::login);
    links->send("veltvpn://x?code=123456");
    settle();
    EXPECT_EQ(signIns(), 1);
}

// Two sign-ins run: the clipboard's "abcdef" at start and the link's a1b2c3. The log must show the
// deeplink category, so logging was on, yet neither code nor the token may appear in it, in any
// case.
TEST_F(FirstRunTest, CodesNeverReachTheLogWithEveryCategoryOn) {
    LogCapture log;
    clipboard->content = "abcdef";
    start(First::login);
    settle();
    links->send("veltvpn://x?code=a1b2c3");
    settle();
    EXPECT_EQ(signIns(), 2);
    const QString all = log.all();
    EXPECT_TRUE(all.contains("[deeplink]")) << all.toStdString();
    for (const char* secret : {"abcdef", "a1b2c3", "token-from-code"})
        EXPECT_FALSE(all.contains(secret, Qt::CaseInsensitive)) << secret << "\n" << all.toStdString();
}
