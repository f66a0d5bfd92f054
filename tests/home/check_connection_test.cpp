// The connection check: the verdicts with the measured time, a press while busy, and a check whose
// button went away before the answer.
#include "home_fixture.h"
#include "base/detached_task.h"
#include "views/themed_label.h"

#include "screens/home/check_connection_button.h"
#include "views/action_button.h"
#include "views/modal_dialog.h"

#include <QLabel>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Makes profile and exit-address helpers of the connection fixture public so case lambdas outside
// the class can call them.
class CheckTest : public HomeTest {
public:
    using ConnectionTest::answerProfile;
    using ConnectionTest::exitIpAnswers;
    using ConnectionTest::profileConfig;

protected:
    // Connected, with the exit-address request taking `delay` of virtual time from now on.
    void connectedWithSlowProbe(Millis delay) {
        showHome();
        connectFromHome();
        // Set after connecting, so only exit-address requests made from here on take `delay`.
        backend.delays["/ip"] = delay;
    }
    ActionButton* checkButton() const { return find<ActionButton>("checkConnectionButton"); }
    ModalDialog* verdict() const { return find<ModalDialog>("checkVerdictDialog"); }
    QString verdictTitle() const { return verdict()->findChild<QLabel*>("modalDialogTitle")->text(); }
    // QColor::name gives "#rrggbb", the form the cases compare against.
    QString verdictTitleColour() const { return verdict()->findChild<ThemedLabel*>("modalDialogTitle")->colour().name(); }
    QString verdictBody() const { return verdict()->findChild<QLabel*>("checkVerdictBody")->text(); }
};

// One check outcome: the steps before and after connecting that produce it, and the title, colour
// and body the dialog must then show.
struct VerdictCase {
    const char* id;
    const char* name;
    std::function<void(CheckTest&)> beforeConnect;
    std::function<void(CheckTest&)> onceConnected;
    QString title;
    QString colour;
    QString body;
};

// The ping in the "protected" body is the 120 ms probe delay set by each run.
const std::vector<VerdictCase> verdictCases{
    {"protected", "exit address is a vless node", [](CheckTest&) {}, [](CheckTest&) {}, "✅ Protected", "#00c2a8",
     "Traffic goes through the VPN.\nExit IP (node): 203.0.113.7\nPing: 120 ms"},
    {"outside", "exit address only on another outbound type",
     [](CheckTest& t) {
         Json config = CheckTest::profileConfig();
         config["outbounds"][3]["type"] = "trojan";  // 203.0.113.7 is no vless node now
         t.answerProfile(config, {{"active", true}});
     },
     [](CheckTest&) {},
     "\u26A0\uFE0F Traffic outside VPN", "#ff4d5e",
     "External IP: 203.0.113.7\nThis is not a VeltVPN node — your connection is not protected. Turn off other "
     "VPNs and reconnect."},
    {"noResponse", "no answer from either origin", [](CheckTest&) {}, [](CheckTest& t) { t.exitIpAnswers = false; }, "\u26A0\uFE0F No response",
     "#ff4d5e",
     "The server is unreachable through the tunnel. Traffic may not be going through the VPN — reconnect."},
};

// Combines the fixture with gtest's parameter so each VerdictCase runs the same body.
class VerdictTest : public CheckTest, public ::testing::WithParamInterface<VerdictCase> {};

}  // namespace

TEST_P(VerdictTest, TitleInItsColourBodyWithAddressAndTime) {
    const VerdictCase& c = GetParam();
    c.beforeConnect(*this);
    connectedWithSlowProbe(120ms);
    c.onceConnected(*this);
    click(checkButton());
    // The probe takes 120 ms, so immediately after the press there is no verdict yet.
    EXPECT_EQ(verdict(), nullptr);
    time.advance(120ms);
    if (!exitIpAnswers) time.advance(120ms);  // the second origin fails too
    ASSERT_NE(verdict(), nullptr);
    EXPECT_EQ(verdictTitle(), c.title);
    EXPECT_EQ(verdictTitleColour(), c.colour);
    EXPECT_EQ(verdictBody(), c.body);
    // After the verdict the button is usable again.
    EXPECT_TRUE(checkButton()->isEnabled());
    EXPECT_FALSE(checkButton()->isBusy());
    EXPECT_EQ(stage(), VpnStage::connected);  // the check changes nothing
    // "OK" closes it.
    click(verdict()->findChild<QWidget*>("checkVerdictOk"));
    settle();
    EXPECT_EQ(verdict(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, VerdictTest, ::testing::ValuesIn(verdictCases),
                         [](const auto& info) { return std::string(info.param.id); });

// Extra presses while the probe is in flight must neither start requests nor add dialogs.
TEST_F(CheckTest, PressingWhileBusyDoesNothing) {
    connectedWithSlowProbe(500ms);
    const int before = backend.count("/ip");
    click(checkButton());
    EXPECT_TRUE(checkButton()->isBusy());
    EXPECT_FALSE(checkButton()->isEnabled());
    click(checkButton());
    time.advance(100ms);
    click(checkButton());
    // Exactly one more /ip request across the three presses.
    EXPECT_EQ(backend.count("/ip"), before + 1);
    time.advance(400ms);
    ASSERT_NE(verdict(), nullptr);
    // The ping counts from the first press: 100 ms plus 400 ms gives 500.
    EXPECT_TRUE(verdictBody().endsWith("Ping: 500 ms"));
    EXPECT_EQ(root->findChildren<ModalDialog*>().size(), 1);
}

TEST_F(CheckTest, StageLeavingConnectedDuringTheCheckShowsNoDialog) {
    connectedWithSlowProbe(500ms);
    click(checkButton());
    // Disconnecting removes the check button while its probe is still pending.
    click(find("connectButton"));  // disconnects
    settle();
    EXPECT_EQ(checkButton(), nullptr);
    time.advance(500ms);
    settle();
    // The probe's answer arrives after the stage changed and opens no dialog.
    EXPECT_EQ(verdict(), nullptr);
}

TEST_F(CheckTest, TheNodesAreKnownWhileTheProfileReloads) {
    connectedWithSlowProbe(120ms);
    // A reload is under way (one follows every passed verification) when the button is pressed.
    backend.delays["/app/config"] = 2s;
    startDetached(controller().refreshProfile(), "refresh");
    click(checkButton());
    time.advance(120ms);
    ASSERT_NE(verdict(), nullptr);
    EXPECT_EQ(verdictTitle(), "✅ Protected");
    time.advance(2s);  // the reload ends within the test
}

TEST_F(CheckTest, ThePingIsTheTimeTakenEvenWhenTheWallClockSteps) {
    connectedWithSlowProbe(120ms);
    click(checkButton());
    time.stepWallClock(-1h);  // the system clock is set back, as after a wake
    time.advance(120ms);
    ASSERT_NE(verdict(), nullptr);
    // Setting the wall clock back an hour mid-check still gives 120 ms, so the ping is measured on
    // a clock that only moves with elapsed time.
    EXPECT_TRUE(verdictBody().endsWith("Ping: 120 ms")) << verdictBody().toStdString();
}
