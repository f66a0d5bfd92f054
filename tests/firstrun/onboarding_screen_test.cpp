/*
 * Tests the introduction screen by starting the app on it through the first-run fixture, sometimes
 * in a given language, and then clicking, pressing keys and dragging. A helper waits until the
 * pager and the page dots report the same page, so the bottom button's label is checked only after
 * a page has settled. The tests check that the button text follows paging in either direction.
 * They also check that Start on the last page, or Skip, stores the onboarding flag in the fake
 * keychain and moves on to sign-in or home, and that a failed write is logged without blocking
 * that move.
 */
#include "first_run_fixture.h"
#include "log_capture.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/onboarding/pager.h"
#include "views/action_button.h"
#include "views/page_dots.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

class OnboardingTest : public FirstRunTest {
protected:
    ActionButton* bottom() const { return find<ActionButton>("nextButton"); }
    PageDots* dots() const { return find<PageDots>("pageDots"); }
    Pager* pager() const { return find<Pager>("pager"); }
    // Polls for up to 2000 ms until both the pager and the dots show the page, and returns false
    // on timeout, so each ASSERT_TRUE stops the test rather than checking a label mid-animation.
    bool settlesOn(int page) {
        return QTest::qWaitFor([&] { return pager()->current() == page && dots()->current() == page; }, 2000);
    }
};

}  // namespace

TEST_F(OnboardingTest, ButtonAndDotsFollowThePageWhicheverWayItChanges) {
    start(First::onboarding);
    ASSERT_NE(bottom(), nullptr);
    EXPECT_EQ(bottom()->text(), "Next");
    EXPECT_EQ(find<QLabel>("pageTitle")->text(), "Nothing to configure");

    QTest::mouseClick(bottom(), Qt::LeftButton);
    ASSERT_TRUE(settlesOn(1));
    EXPECT_EQ(bottom()->text(), "Next");
    // The paging gesture: the arrow key, then a drag back.
    QTest::keyClick(pager(), Qt::Key_Right);
    ASSERT_TRUE(settlesOn(2));
    EXPECT_EQ(bottom()->text(), "Start");
    // A drag from the centre, 200 px to the right, pages back one, here from 2 to 1.
    const QPoint middle = pager()->rect().center();
    QTest::mousePress(pager(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(pager(), middle + QPoint(200, 0));
    QTest::mouseRelease(pager(), Qt::LeftButton, {}, middle + QPoint(200, 0));
    ASSERT_TRUE(settlesOn(1));
    EXPECT_EQ(bottom()->text(), "Next");
    EXPECT_EQ(shown(), "onboardingScreen");
    // Paging alone, with no Start or Skip, stores no flag.
    EXPECT_FALSE(keychain->items.contains("veltvpn_onboarding_done"));
}

TEST_F(OnboardingTest, StartOnTheLastPageStoresTheFlagAndSignInFollows) {
    start(First::onboarding, "ru");
    EXPECT_EQ(bottom()->text(), "Далее");
    QTest::mouseClick(bottom(), Qt::LeftButton);
    ASSERT_TRUE(settlesOn(1));
    QTest::mouseClick(bottom(), Qt::LeftButton);
    ASSERT_TRUE(settlesOn(2));
    EXPECT_EQ(bottom()->text(), "Начать");
    QTest::mouseClick(bottom(), Qt::LeftButton);
    // Lets the navigation after Start finish before the flag and the screen are read.
    settle();
    EXPECT_EQ(keychain->items.value("veltvpn_onboarding_done"), "1");
    EXPECT_EQ(shown(), "loginScreen");
    // A depth of 1 means sign-in replaced the introduction rather than being pushed on top of it.
    EXPECT_EQ(root->navigator().depth(), 1);
}

TEST_F(OnboardingTest, SkipOnTheFirstPageGoesStraightToSignIn) {
    start(First::onboarding, "zh");
    auto* skip = find<ActionButton>("skipButton");
    EXPECT_EQ(skip->text(), "跳过");
    QTest::mouseClick(skip, Qt::LeftButton);
    settle();
    EXPECT_EQ(keychain->items.value("veltvpn_onboarding_done"), "1");
    EXPECT_EQ(shown(), "loginScreen");
}

TEST_F(OnboardingTest, AUserSignedInByALinkMeanwhileGoesOnToHome) {
    start(First::onboarding);
    // A link carrying a code signs the user in while the introduction is still on screen.
    links->send("veltvpn://x?code=a1b2c3");
    settle();
    ASSERT_EQ(graph->read(authProvider).state().phase, AuthPhase::loggedIn);
    EXPECT_EQ(shown(), "onboardingScreen") << "the introduction is not cut short";
    QTest::mouseClick(find<ActionButton>("skipButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), "homeScreen");
    EXPECT_EQ(root->navigator().depth(), 1);
}

TEST_F(OnboardingTest, FlagThatCannotBeStoredIsLoggedAndSignInFollowsAllTheSame) {
    // Set before start, so every keychain write from the first one fails with this message.
    keychain->failWrites = "keychain locked";
    start(First::onboarding);
    LogCapture log;
    QTest::mouseClick(find<ActionButton>("skipButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown(), "loginScreen");
    EXPECT_TRUE(log.all().contains("onboarding: не удалось сохранить флаг: ")) << log.all().toStdString();
}
