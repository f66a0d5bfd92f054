// A block left by an earlier run: found at start, shown on the home screen's banner, lifted on the user's word.
#include "state/leftover_block.h"

#include "fake_kill_switch.h"
#include "render_png.h"
#include "task_helpers.h"
#include "views/action_button.h"
#include "views/kill_switch_banner.h"
#include "views/list_row.h"
#include "virtual_time.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace veltvpn {
namespace {

using namespace std::chrono_literals;
using test::FakeKillSwitch;

// The fake kill switch runs on virtual time, so its answers arrive only when time.advance passes
// its delay.
class LeftoverBlockTest : public testing::Test {
protected:
    test::VirtualTime time;
    FakeKillSwitch killSwitch{time};
};

// The block is reported only after the fake's 300 ms check answers, and it is never lifted on its
// own.
TEST_F(LeftoverBlockTest, ABlockInPlaceAtStartIsShownNotRemoved) {
    killSwitch.engaged = true;
    killSwitch.delay = 300ms;
    LeftoverBlock block(killSwitch);
    EXPECT_FALSE(block.state().blocked) << "not known before the firewall answered";
    time.advance(300ms);
    EXPECT_TRUE(block.state().blocked);
    EXPECT_TRUE(killSwitch.calls.empty()) << "nothing lifted without the user";
    EXPECT_TRUE(killSwitch.engaged);
}

TEST_F(LeftoverBlockTest, NoBlockShowsNothing) {
    LeftoverBlock block(killSwitch);
    time.advance(1s);
    EXPECT_EQ(block.state(), LeftoverBlockState{});
}

// failLiftWith makes a lift fail with that message. A second lift while the first is still running
// makes no second call. After a failure the state stays blocked and carries the error; a retry
// without the failure clears the state.
TEST_F(LeftoverBlockTest, LiftRemovesTheBlockOnceAndReportsFailure) {
    killSwitch.engaged = true;
    killSwitch.delay = 200ms;
    LeftoverBlock block(killSwitch);
    time.advance(200ms);
    ASSERT_TRUE(block.state().blocked);

    killSwitch.failLiftWith = QStringLiteral("nft: нет прав");
    test::Started<> first(block.lift());
    test::Started<> second(block.lift());  // a second press while the first runs adds nothing
    EXPECT_TRUE(block.state().lifting);
    time.advance(200ms);
    EXPECT_EQ(block.state(), (LeftoverBlockState{.blocked = true, .error = QStringLiteral("nft: нет прав")}));
    EXPECT_EQ(killSwitch.calls.size(), 1u);

    killSwitch.failLiftWith.reset();
    test::Started<> retry(block.lift());
    time.advance(200ms);
    EXPECT_EQ(block.state(), LeftoverBlockState{});
    EXPECT_FALSE(killSwitch.engaged);
    EXPECT_EQ(killSwitch.calls.size(), 2u);
}

// adopt() during the check means that the late answer no longer marks the state as blocked.
TEST_F(LeftoverBlockTest, AdoptedByTheConnectionWhileTheCheckRuns) {
    killSwitch.engaged = true;
    killSwitch.delay = 500ms;
    LeftoverBlock block(killSwitch);
    time.advance(100ms);
    block.adopt();  // the user connected with the kill switch on before the check answered
    time.advance(500ms);
    EXPECT_FALSE(block.state().blocked);
}

// The 1 ms advance lets the zero-delay check answer before the banner is inspected; processEvents
// runs any queued events from the click before time moves on.
TEST_F(LeftoverBlockTest, BannerShowsTheBlockAndLiftsIt) {
    killSwitch.engaged = true;
    LeftoverBlock block(killSwitch);
    KillSwitchBanner banner(block);
    banner.resize(408, 96);
    time.advance(1ms);
    ASSERT_FALSE(banner.isHidden());
    EXPECT_EQ(banner.row()->title(), QStringLiteral("Blocked by the kill switch"));
    test::renderToPng(&banner, QStringLiteral("kill_switch/banner_en"));
    auto* lift = banner.findChild<ActionButton*>(QStringLiteral("liftKillSwitchButton"));
    ASSERT_NE(lift, nullptr);
    lift->click();
    QCoreApplication::processEvents();
    time.advance(1ms);
    EXPECT_TRUE(banner.isHidden());
    EXPECT_FALSE(killSwitch.engaged);
}

TEST_F(LeftoverBlockTest, BannerStaysHiddenWithoutABlock) {
    LeftoverBlock block(killSwitch);
    KillSwitchBanner banner(block);
    time.advance(1ms);
    EXPECT_TRUE(banner.isHidden());
}

}  // namespace
}  // namespace veltvpn
