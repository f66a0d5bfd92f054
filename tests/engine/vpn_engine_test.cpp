/*
 * Tests VpnEngine, the facade over a PlatformVpnDelegate, by driving it with a scripted delegate.
 * The delegate records each call as a string, in order, and its stop lasts 100 ms of virtual time.
 * The engine owns the delegate, while the fixture keeps a raw pointer to it. The tests push
 * statuses into the delegate's broadcaster through that pointer and watch what comes out of the
 * engine's stream.
 */
#include "services/tunnel/vpn_engine.h"

#include "virtual_time.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

namespace {

// A delegate whose stop takes 100 ms of virtual time and that records what it was asked.
class ScriptedDelegate final : public PlatformVpnDelegate {
public:
    explicit ScriptedDelegate(test::VirtualTime& time, std::vector<std::string>& calls) : _time(time), _calls(calls) {}
    VpnStatusStream& statusStream() override { return out.stream(); }
    // Records the config and adds the kill-switch note only when that option is set, so the tests
    // can tell which options reached the delegate.
    QCoro::Task<> start(std::string config, CoreOptions options) override {
        _calls.push_back("start " + config + (options.killSwitch ? " with the kill switch" : ""));
        co_return;
    }
    QCoro::Task<> stop() override {
        _calls.push_back("stop begins");
        // Suspends until the test advances virtual time by 100 ms, so a test can check what the
        // engine does while a stop is still in progress.
        co_await _time.sleep(100ms);
        _calls.push_back("stop ends");
    }
    void dispose() override { _calls.push_back("dispose"); }

    VpnStatusBroadcaster out;

private:
    test::VirtualTime& _time;
    std::vector<std::string>& _calls;
};

class VpnEngineTest : public ::testing::Test {
protected:
    VpnEngineTest() {
        // The raw pointer is taken before the unique_ptr is moved into the engine, which leaves
        // owned empty.
        auto owned = std::make_unique<ScriptedDelegate>(time, calls);
        delegate = owned.get();
        engine = std::make_unique<VpnEngine>(std::move(owned));
    }

    test::VirtualTime time;
    std::vector<std::string> calls;
    ScriptedDelegate* delegate = nullptr;
    std::unique_ptr<VpnEngine> engine;
};

}  // namespace

TEST_F(VpnEngineTest, RebroadcastsTheDelegatesStatusesToEveryListenerWithoutReplay) {
    std::vector<VpnStage> first, late;
    auto a = engine->statusStream().listen([&](const VpnStatus& s) { first.push_back(s.stage()); });
    delegate->out.add(disconnectedStatus.copyWith(VpnStage::connecting));
    // b subscribes after the connecting status has gone out, so it must see only the error: the
    // stream does not replay earlier statuses to late listeners.
    auto b = engine->statusStream().listen([&](const VpnStatus& s) { late.push_back(s.stage()); });
    const VpnStatus failed = disconnectedStatus.copyWith(VpnStage::error, std::nullopt, QStringLiteral("x"));
    std::optional<QString> seenError;
    auto c = engine->statusStream().listen([&](const VpnStatus& s) { seenError = s.error(); });
    delegate->out.add(failed);
    EXPECT_EQ(first, (std::vector<VpnStage>{VpnStage::connecting, VpnStage::error}));
    EXPECT_EQ(late, (std::vector<VpnStage>{VpnStage::error}));
    EXPECT_EQ(seenError, QStringLiteral("x"));
}

TEST_F(VpnEngineTest, PrepareIsAlwaysTrueAndStartPassesTheConfigAndItsOptions) {
    EXPECT_TRUE(QCoro::waitFor(engine->prepare()));
    QCoro::waitFor(engine->start("{\"a\":1}", {.killSwitch = true}));
    QCoro::waitFor(engine->start("{}"));
    EXPECT_EQ(calls, (std::vector<std::string>{"start {\"a\":1} with the kill switch", "start {}"}));
}

TEST_F(VpnEngineTest, ReloadStartsOnlyAfterTheStopHasCompleted) {
    // reloadConfig must call stop at once and hold the start back until stop's 100 ms sleep has
    // ended.
    auto reload = engine->reloadConfig("{\"b\":2}");
    EXPECT_EQ(calls, (std::vector<std::string>{"stop begins"}));
    time.advance(99ms);
    EXPECT_EQ(calls.size(), 1u);
    // This final millisecond ends the stop, and the start follows within the same advance.
    time.advance(1ms);
    EXPECT_EQ(calls, (std::vector<std::string>{"stop begins", "stop ends", "start {\"b\":2}"}));
}

TEST_F(VpnEngineTest, DisposeEndsTheDelegateAndClosesTheStream) {
    int received = 0;
    auto sub = engine->statusStream().listen([&](const VpnStatus&) { ++received; });
    // Called twice on purpose: the delegate must be disposed only once.
    engine->dispose();
    engine->dispose();
    EXPECT_EQ(calls, (std::vector<std::string>{"dispose"}));
    delegate->out.add(disconnectedStatus);  // too late: the facade must not pass it on
    EXPECT_EQ(received, 0);
    EXPECT_TRUE(engine->statusStream().isClosed());
}
