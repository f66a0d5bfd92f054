// The connection's phases drive the kill switch's firewall block, on virtual time with a firewall whose
// changes take time.
#include "connection_fixture.h"
#include "fake_kill_switch.h"
#include "task_helpers.h"

#include "base/detached_task.h"
#include "main/remote_commands.h"
#include "services/tunnel/core_options.h"
#include "state/kill_switch_providers.h"
#include "state/settings_notifier.h"

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

using Kind = FakeKillSwitch::Call::Kind;

class KillSwitchControllerTest : public ConnectionTest {
protected:
    KillSwitchControllerTest() {
        graph->overrideWith(killSwitchProvider, [this](GraphHandle&) {
            auto owned = std::make_unique<FakeKillSwitch>(time);
            owned->delay = 300ms;
            firewall = owned.get();
            return owned;
        });
        // A profile with a tunnel, so that the core's configuration can name it for the rules.
        Json config = profileConfig();
        config["inbounds"] = Json::array({{{"type", "tun"}, {"tag", "tun-in"}, {"address", {"172.19.0.1/30"}}}});
        answerProfile(config, {{"active", true}, {"expires_at", "2099-01-01T00:00:00Z"}});
    }

    // A setting changed as the settings screen changes it.
    void set(QCoro::Task<> change) {
        const Started<> call(std::move(change));
        time.advance(10ms);
        ASSERT_TRUE(call.done());
        call.value();
    }
    SettingsNotifier& settings() { return graph->read(settingsProvider); }

    // Connected with the switch on: the block (300 ms), the core (900 ms), the verification (800 ms).
    void connectWithTheBlock() {
        controller();
        set(settings().setKillSwitch(true));
        signIn();
        startDetached(controller().connect(), "test connect");
        time.advance(2s);
        ASSERT_EQ(stage(), VpnStage::connected);
    }

    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (const auto& call : firewall->calls) out.push_back(call.kind);
        return out;
    }
    long lifts() const {
        const std::vector<Kind> all = kinds();
        return std::count(all.begin(), all.end(), Kind::lift);
    }
    bool shownAsBlocked() { return graph->read(leftoverBlockProvider).state().blocked; }

    FakeKillSwitch* firewall = nullptr;
};

}  // namespace

TEST_F(KillSwitchControllerTest, TheBlockGoesUpBeforeEveryStartAndStaysThroughRepairAndAfterTheCoreDies) {
    std::vector<bool> engagedAtStart;
    controller();
    delegate->onStart = [&] { engagedAtStart.push_back(firewall->engaged); };
    connectWithTheBlock();

    // Up before the core started, made from the very text the core runs with.
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::engage});
    EXPECT_EQ(engagedAtStart, std::vector<bool>{true});
    ASSERT_EQ(delegate->startOptions.size(), 1u);
    EXPECT_TRUE(delegate->startOptions[0].killSwitch);
    EXPECT_EQ(firewall->calls[0].coreConfig, desktopCoreConfig(delegate->starts[0], delegate->startOptions[0]));
    EXPECT_NE(firewall->calls[0].coreConfig.find("default_mark"), std::string::npos);
    EXPECT_NE(firewall->calls[0].coreConfig.find("veltvpn0"), std::string::npos);
    EXPECT_FALSE(shownAsBlocked());

    // Traffic stops: reconnecting, and the repair restarts the core; the block is replaced, never lifted.
    exitIpAnswers = probeAnswers = false;
    time.advance(40s);
    ASSERT_EQ(stage(), VpnStage::reconnecting);
    for (int i = 0; i < 3000 && delegate->starts.size() == 1; ++i) time.advance(100ms);
    ASSERT_EQ(delegate->starts.size(), 2u);
    EXPECT_EQ(engagedAtStart, (std::vector<bool>{true, true}));
    EXPECT_TRUE(firewall->engaged);
    EXPECT_EQ(lifts(), 0);

    // The core dies: the connection ends in its error and the block stays, shown on home.
    exitIpAnswers = probeAnswers = true;
    time.advance(5s);
    delegate->crash(QStringLiteral("sing-box завершился с кодом 1"));
    time.advance(30s);
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_TRUE(firewall->engaged);
    EXPECT_EQ(lifts(), 0);
    EXPECT_TRUE(shownAsBlocked());

    // The user's disconnect lifts it.
    startDetached(controller().disconnect(), "test disconnect");
    time.advance(1s);
    EXPECT_FALSE(firewall->engaged);
    EXPECT_EQ(kinds().back(), Kind::lift);
    EXPECT_FALSE(shownAsBlocked());
}

TEST_F(KillSwitchControllerTest, TheBlockComesDownWithTheUsersDisconnectAndTheCommandLinesQuit) {
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"disconnect", [this] { startDetached(controller().disconnect(), "test disconnect"); }},
        {"quit from the command line",
         [this] {
             RemoteCommands commands(*graph, [] { return QStringLiteral("en"); });
             const Started<RemoteReply> reply(commands.execute({.command = QStringLiteral("quit")}));
             time.advance(1s);
             ASSERT_TRUE(reply.done());
             EXPECT_TRUE(reply.value().ok);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (firewall) {
            startDetached(controller().disconnect(), "reset");
            time.advance(1s);
        }
        connectWithTheBlock();
        ASSERT_TRUE(firewall->engaged);
        c.end();
        time.advance(6s);
        EXPECT_EQ(stage(), VpnStage::disconnected);
        EXPECT_FALSE(firewall->engaged);
        EXPECT_FALSE(delegate->running);
    }
}

TEST_F(KillSwitchControllerTest, ADisconnectWhileTheBlockGoesUpEndsWithNoBlockAndNoCore) {
    controller();
    firewall->delay = 2s;
    set(settings().setKillSwitch(true));
    signIn();
    startDetached(controller().connect(), "test connect");
    time.advance(500ms);
    ASSERT_EQ(kinds(), std::vector<Kind>{Kind::engage});
    startDetached(controller().disconnect(), "test disconnect");
    time.advance(10s);

    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::engage, Kind::lift}));
    EXPECT_FALSE(firewall->engaged);
    EXPECT_TRUE(delegate->starts.empty());
    EXPECT_EQ(stage(), VpnStage::disconnected);
}

TEST_F(KillSwitchControllerTest, AConnectRightAfterADisconnectKeepsTheBlockUp) {
    connectWithTheBlock();
    delegate->stopTakes = 3s;    // a core that ignores SIGTERM
    firewall->liftDelay = 3s;    // and a lift slower than the engage that follows it
    startDetached(controller().disconnect(), "test disconnect");
    time.advance(100ms);
    startDetached(controller().connect(), "test connect");
    time.advance(10s);

    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::engage, Kind::lift, Kind::engage}));
    EXPECT_TRUE(firewall->engaged);
    EXPECT_EQ(stage(), VpnStage::connected);
}

TEST_F(KillSwitchControllerTest, TheCoreAndTheFirewallsHelperAreInstalledBeforeTheFirstBlock) {
    controller();
    std::vector<std::size_t> firewallCallsAtInstall;
    delegate->onInstall = [&] { firewallCallsAtInstall.push_back(firewall->calls.size()); };
    connectWithTheBlock();
    EXPECT_EQ(firewallCallsAtInstall, std::vector<std::size_t>{0});

    // An install that fails (the prompt cancelled) ends the connect with its text, before any block.
    startDetached(controller().disconnect(), "test disconnect");
    time.advance(1s);
    const std::size_t calls = firewall->calls.size();
    delegate->failInstallsWith = QStringLiteral("Установка отменена");
    startDetached(controller().connect(), "test connect");
    time.advance(3s);
    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(controller().state().error(), QStringLiteral("Установка отменена"));
    EXPECT_EQ(firewall->calls.size(), calls);
    EXPECT_EQ(delegate->starts.size(), 1u);
}

TEST_F(KillSwitchControllerTest, ABlockThatCannotGoUpEndsTheConnectWithItsTextAndStartsNoCore) {
    const QString refusal = QStringLiteral("Не удалось включить kill switch: нет помощника");
    controller();
    firewall->failEngageWith = refusal;
    set(settings().setKillSwitch(true));
    signIn();
    startDetached(controller().connect(), "test connect");
    time.advance(3s);

    EXPECT_EQ(stage(), VpnStage::error);
    EXPECT_EQ(controller().state().error(), refusal);
    EXPECT_TRUE(delegate->starts.empty());
    // Nothing stands, so home shows no block.
    EXPECT_FALSE(shownAsBlocked());
}

TEST_F(KillSwitchControllerTest, TheSettingsReachARunningTunnel) {
    // Off: only the block comes down.
    connectWithTheBlock();
    set(settings().setKillSwitch(false));
    time.advance(1s);
    EXPECT_FALSE(firewall->engaged);
    EXPECT_EQ(delegate->starts.size(), 1u);
    EXPECT_EQ(stage(), VpnStage::connected);

    // On again: the core is fit for it already, so only the block goes up.
    set(settings().setKillSwitch(true));
    time.advance(1s);
    EXPECT_TRUE(firewall->engaged);
    EXPECT_EQ(delegate->starts.size(), 1u);

    // The local network allowed: the block is replaced with it.
    set(settings().setAllowLocalNetwork(true));
    time.advance(1s);
    ASSERT_EQ(kinds().back(), Kind::engage);
    EXPECT_TRUE(firewall->calls.back().options.allowLocalNetwork);
    EXPECT_EQ(delegate->starts.size(), 1u);

    // An excluded application: the core restarts with it, behind the block.
    set(settings().setExcludedApps({QStringLiteral("/usr/bin/firefox")}));
    time.advance(3s);
    ASSERT_EQ(delegate->starts.size(), 2u);
    EXPECT_EQ(delegate->startOptions[1].excludedApps, QStringList{QStringLiteral("/usr/bin/firefox")});
    EXPECT_TRUE(delegate->startOptions[1].allowLocalNetwork);
    EXPECT_TRUE(firewall->engaged);
    EXPECT_EQ(stage(), VpnStage::connected);
}

TEST_F(KillSwitchControllerTest, TurningTheSwitchOnWhileConnectedRestartsTheCoreBehindTheBlock) {
    controller();
    std::vector<bool> engagedAtStart;
    delegate->onStart = [&] { engagedAtStart.push_back(firewall->engaged); };
    connectAndVerify();
    ASSERT_TRUE(firewall->calls.empty());
    ASSERT_FALSE(delegate->startOptions[0].killSwitch);

    set(settings().setKillSwitch(true));
    time.advance(3s);
    ASSERT_EQ(delegate->starts.size(), 2u);
    EXPECT_TRUE(delegate->startOptions[1].killSwitch);
    EXPECT_EQ(engagedAtStart, (std::vector<bool>{false, true}));
    EXPECT_EQ(stage(), VpnStage::connected);
}
