// The connection as a whole, under random interleavings on virtual time: user actions, an engine whose
// starts fail, whose cores die and whose stops take seconds, a network that fails, and wake and network
// notifications. After every step the published status must tell the truth.
//
// Half of the sequences run with the kill switch on: its block must stand whenever a core starts or the
// status says connected, and be gone after a disconnect.
//
// Replay one sequence: VELTVPN_MODEL_SEED=<seed>; run more: VELTVPN_MODEL_RUNS=<count>.
#include "connection_fixture.h"
#include "fake_kill_switch.h"
#include "task_helpers.h"

#include "base/detached_task.h"
#include "state/kill_switch_providers.h"
#include "state/settings_notifier.h"

#include <QLoggingCategory>

#include <random>
#include <sstream>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

const QString freeHourOver = QStringLiteral("Free hour is over");

// What the user last asked for.
enum class Intent { none, account, freeHour };

// One world per sequence: the connection fixture with a model of what the user did beside it.
class ModelWorld final : public ConnectionTest {
public:
    // With the kill switch on, its firewall takes `firewallTakes` for every change.
    explicit ModelWorld(bool killSwitch = false, Millis firewallTakes = 0ms) : _killSwitchOn(killSwitch) {
        graph->overrideWith(killSwitchProvider, [this, firewallTakes](GraphHandle&) {
            auto owned = std::make_unique<FakeKillSwitch>(time);
            owned->delay = firewallTakes;
            _firewall = owned.get();
            return owned;
        });
        controller();
        if (_killSwitchOn) {
            const Started<> on(graph->read(settingsProvider).setKillSwitch(true));
            time.advance(10ms);
            _expect(on.done(), "the kill switch could not be turned on");
        }
        // Once a connection failed, only the user's next connect may start a core (with its checks); with
        // the kill switch on, only behind its block.
        delegate->onStart = [this] {
            _expect(_startsAllowed, "a core started after a failure without a connect");
            _expect(!_killSwitchOn || _firewall->engaged, "a core started without the kill switch's block");
        };
        _statusSub = controller().listen([this](const VpnStatus& previous, const VpnStatus& next) {
            _check(previous, next);
        });
    }
    ~ModelWorld() override { _statusSub.cancel(); }
    void TestBody() override {}

    // Runs `steps` random steps, then a final connect or disconnect and a quiet spell. Answers the first
    // broken promise, or "" when every one held.
    std::string run(std::mt19937& random, int steps) {
        for (int step = 0; step < steps && _broken.empty(); ++step) {
            _step(random);
            _checkNow();
        }
        if (_broken.empty()) _settle(random);
        return _broken;
    }

    std::string journal() const { return _journal.str(); }

private:
    // User actions ------------------------------------------------------------------------------------
    void _userAction(const char* name) {
        _note(name);
        _sinceConnected.userActed = true;
        _userActedSinceError = true;
        _lastUserActionMs = time.elapsedMs();
    }
    void _connect() {
        _userAction("connect");
        _intent = Intent::account;
        _startsAllowed = true;
        startDetached(controller().connect(), "model connect");
    }
    void _disconnect() {
        _userAction("disconnect");
        _intent = Intent::none;
        startDetached(controller().disconnect(), "model disconnect");
    }
    void _toggle() {
        _userAction("toggle");
        const VpnStage stage = controller().state().stage();
        const bool disconnects =
            stage == VpnStage::connected || stage == VpnStage::connecting || stage == VpnStage::reconnecting;
        _intent = disconnects ? Intent::none : Intent::account;
        if (!disconnects) _startsAllowed = true;
        startDetached(controller().toggle(), "model toggle");
    }
    void _select(std::mt19937& random) {
        static const char* const tags[] = {"node-a", "node-b", nullptr};
        const char* tag = tags[random() % 3];
        _userAction(tag ? tag : "automatic choice");
        std::optional<ServerLocation> location;
        if (tag) location = ServerLocation{tag, tag, QString(), QStringLiteral("🌐")};
        startDetached(controller().selectLocation(std::move(location)), "model location");
    }
    void _refreshProfile() {
        _userAction("refresh profile");
        startDetached(_quietly(controller().refreshProfile()), "model refresh");
    }
    void _freeHour(std::mt19937& random) {
        _userAction("free hour");
        _intent = Intent::freeHour;
        _startsAllowed = true;
        freeHourSeconds = 5 + static_cast<int>(random() % 60);
        startDetached(controller().connectOnboard(freeHourOver, QStringLiteral("failed"), QStringLiteral("no permission")),
                      "model free hour");
    }
    void _signOut() {
        // As the settings screen does it: the tunnel first, then the token.
        _userAction("sign out");
        _intent = Intent::none;
        startDetached(controller().disconnect(), "model sign-out");
        keychain->items.remove(QStringLiteral("veltvpn_token"));
    }

    static QCoro::Task<> _quietly(QCoro::Task<> task) {
        try {
            co_await std::move(task);
        } catch (...) {
        }
    }

    // One random step ---------------------------------------------------------------------------------
    void _step(std::mt19937& random) {
        switch (random() % 22) {
        case 0:
        case 1: _connect(); break;
        case 2: _disconnect(); break;
        case 3: _toggle(); break;
        case 4: _select(random); break;
        case 5: _refreshProfile(); break;
        case 6: _freeHour(random); break;
        case 7: _note("sign in"); signIn(); break;
        case 8: _signOut(); break;
        case 9: {
            _note("starts fail");
            delegate->failStartsWith = QStringLiteral("Нет прав на создание VPN-туннеля.");
            break;
        }
        case 10: {
            _note("cores exit early");
            delegate->coresExitAfter = Millis(100 + random() % 700);
            break;
        }
        case 11: {
            _note("engine healthy");
            delegate->failStartsWith.reset();
            delegate->coresExitAfter.reset();
            break;
        }
        case 12: {
            const bool clean = random() % 4 == 0;
            _note(clean ? "core exits 0" : "core crashes");
            _sinceConnected.coreDied = true;
            delegate->crash(clean ? QString() : QStringLiteral("sing-box завершился с кодом 2"));
            break;
        }
        case 13: {
            static const Millis stops[] = {0ms, 300ms, 3000ms, 5000ms};
            delegate->stopTakes = stops[random() % 4];
            _note(("stops take " + std::to_string(delegate->stopTakes.count()) + " ms").c_str());
            break;
        }
        case 14: {
            const bool flows = random() % 2 == 0;
            _note(flows ? "traffic flows" : "traffic stops");
            exitIpAnswers = probeAnswers = flows;
            if (!flows) _sinceConnected.trafficStopped = true;
            break;
        }
        case 15: {
            backendDown = !backendDown;
            _note(backendDown ? "backend down" : "backend up");
            break;
        }
        case 16: {
            const bool slow = !backend.delays.contains(QStringLiteral("/ip"));
            _note(slow ? "/ip slow" : "/ip quick");
            if (slow) {
                backend.delays[QStringLiteral("/ip")] = 12s;
            } else {
                backend.delays.erase(QStringLiteral("/ip"));
            }
            break;
        }
        case 17: {
            _note("wake and network change twice");
            events->wake();
            events->networkChanged();
            events->networkChanged();
            break;
        }
        case 18: {
            _note("profile changes");
            _profileChanged = true;  // the next refresh restarts the core
            answerProfile(profileConfig("v" + std::to_string(random() % 1000)), {{"active", true}, {"expires_at", "2099-01-01T00:00:00Z"}});
            break;
        }
        case 19: {
            _note("six hours pass");
            _sinceConnected.userActed = true;  // the periodic refresh may restart the core
            _advance(6h);
            break;
        }
        default: {
            static const Millis steps[] = {0ms, 100ms, 450ms, 900ms, 1700ms, 5s, 20s, 45s};
            _advance(steps[random() % 8]);
            break;
        }
        }
    }

    void _advance(Millis by) {
        // In slices, so that the checks after each slice see what a user would have seen; hours pass
        // in slices of minutes.
        const qint64 end = time.elapsedMs() + by.count();
        const Millis slice = by > 5min ? 1min : 500ms;
        while (time.elapsedMs() < end && _broken.empty()) {
            time.advance(std::min<Millis>(Millis(end - time.elapsedMs()), slice));
            _checkNow();
        }
        _note(("t=" + std::to_string(time.elapsedMs()) + " ms").c_str());
    }

    // The final word: the world heals, the user asks once more, and the connection must get there.
    void _settle(std::mt19937& random) {
        _note("-- settle");
        delegate->failStartsWith.reset();
        delegate->coresExitAfter.reset();
        exitIpAnswers = probeAnswers = true;
        backendDown = false;
        backend.delays.clear();
        signIn();
        const bool connects = random() % 2 == 0;
        if (connects) {
            _connect();
        } else {
            _disconnect();
        }
        _advance(3min);
        if (!_broken.empty()) return;
        if (connects) {
            _expect(controller().state().stage() == VpnStage::connected, "after a connect and quiet: connected");
            _expect(delegate->running && delegate->runningStart == static_cast<int>(delegate->starts.size()) - 1,
                    "after a connect and quiet: the latest start's core runs");
            _expect(!_killSwitchOn || _firewall->engaged, "after a connect and quiet: no kill switch block");
        } else {
            _expectQuietDisconnect();
        }
    }

    // The promises ------------------------------------------------------------------------------------
    void _checkNow() {
        if (!_broken.empty()) return;
        const VpnStage stage = controller().state().stage();
        // Connected: a core of the latest start runs, and the user wants it.
        if (stage == VpnStage::connected) {
            _expect(delegate->running, "connected without a running core");
            _expect(delegate->runningStart == static_cast<int>(delegate->starts.size()) - 1,
                    "connected on a core of an older start");
            _expect(_intent != Intent::none, "connected after the user disconnected");
            _expect(!_killSwitchOn || _firewall->engaged, "connected without the kill switch's block");
        }
        // Never two cores.
        _expect(delegate->mostCores <= 1, "two cores at once");
        // After a disconnect and quiet (longer than a probe's 20 s deadline and a stubborn core's 5 s):
        // nothing runs, nothing waits.
        if (_intent == Intent::none && time.elapsedMs() - _lastUserActionMs >= 30000) _expectQuietDisconnect();
    }

    void _expectQuietDisconnect() {
        _expect(controller().state().stage() == VpnStage::disconnected, "after a disconnect and quiet: disconnected");
        _expect(delegate->cores == 0, "after a disconnect and quiet: a core still runs");
        _expect(!_firewall->engaged, "after a disconnect and quiet: the kill switch's block stands");
        if (time.pendingTimers() != 0)
            _expect(false, ("after a disconnect and quiet: a timer still waits: " + time.describeTimers()).c_str());
    }

    // Every change of stage must be one that something caused.
    void _check(const VpnStatus& previous, const VpnStatus& next) {
        const VpnStage from = previous.stage();
        const VpnStage to = next.stage();
        std::ostringstream change;
        change << "stage " << stageName(from) << " -> " << stageName(to);
        _note(change.str().c_str());
        if (_intent == Intent::none)
            _expect(to == VpnStage::disconnected, "after a disconnect the stage left disconnected");
        if (from == VpnStage::connected && to != VpnStage::connected) {
            const bool freeHourEnded = _intent == Intent::freeHour && to == VpnStage::disconnected &&
                                       next.error() == freeHourOver;
            const bool restartedForProfile = to == VpnStage::connecting && _profileChanged;
            const bool caused = _sinceConnected.userActed || _sinceConnected.coreDied || freeHourEnded ||
                                restartedForProfile || (to == VpnStage::reconnecting && _sinceConnected.trafficStopped);
            if (restartedForProfile) _profileChanged = false;
            _expect(caused, "left connected without a cause");
        }
        if (from == VpnStage::error && to != VpnStage::error) {
            const bool freeHourEnded = to == VpnStage::disconnected && next.error() == freeHourOver;
            _expect(_userActedSinceError || freeHourEnded, "left error without a user action");
        }
        if (from == VpnStage::disconnected && to == VpnStage::connected) _expect(false, "connected without connecting");
        if (to == VpnStage::connected) _sinceConnected = {};
        if (to == VpnStage::error) {
            _userActedSinceError = false;
            _startsAllowed = false;
        }
    }

    void _expect(bool holds, const char* promise) {
        if (!holds && _broken.empty()) _broken = std::string(promise) + " (t=" + std::to_string(time.elapsedMs()) + " ms)";
    }
    void _note(const char* what) {
        _journal << "  " << what;
        if (_replaying) _journal << "   [t=" << time.elapsedMs() << " timers: " << time.describeTimers() << "]";
        _journal << '\n';
    }

    struct SinceConnected {
        bool userActed = false;
        bool coreDied = false;
        bool trafficStopped = false;
    };

    const bool _killSwitchOn;
    FakeKillSwitch* _firewall = nullptr;
    Intent _intent = Intent::none;
    SinceConnected _sinceConnected;
    bool _userActedSinceError = true;
    bool _profileChanged = false;
    bool _startsAllowed = false;
    const bool _replaying = !qgetenv("VELTVPN_MODEL_SEED").isEmpty();
    qint64 _lastUserActionMs = 0;
    std::string _broken;
    std::ostringstream _journal;
    Registration _statusSub;
};

std::vector<unsigned> seedsToRun() {
    if (const QByteArray seed = qgetenv("VELTVPN_MODEL_SEED"); !seed.isEmpty()) return {seed.toUInt()};
    const QByteArray runs = qgetenv("VELTVPN_MODEL_RUNS");
    const unsigned count = runs.isEmpty() ? 2000u : runs.toUInt();
    std::vector<unsigned> seeds;
    for (unsigned seed = 1; seed <= count; ++seed) seeds.push_back(seed);
    return seeds;
}

}  // namespace

TEST(ConnectionModel, EveryPublishedStatusTellsTheTruthUnderRandomInterleavings) {
    // Thousands of sequences say nothing; a replayed one tells everything.
    const bool replaying = !qgetenv("VELTVPN_MODEL_SEED").isEmpty();
    if (!replaying) QLoggingCategory::setFilterRules(QStringLiteral("veltvpn.*.debug=false\nveltvpn.detached.warning=false"));
    int failures = 0;
    for (const unsigned seed : seedsToRun()) {
        std::mt19937 random(seed);
        const int steps = 10 + static_cast<int>(random() % 30);
        // The kill switch from a generator of its own, so a seed's steps stay what they were.
        std::mt19937 side(seed ^ 0x5676u);
        static const Millis firewallTakes[] = {0ms, 300ms, 2s};
        ModelWorld world(side() % 2 == 0, firewallTakes[side() % 3]);
        const std::string broken = world.run(random, steps);
        if (broken.empty()) continue;
        ADD_FAILURE() << "seed " << seed << ": " << broken << "\nreplay with VELTVPN_MODEL_SEED=" << seed
                      << "; what happened:\n"
                      << world.journal();
        if (++failures == 3) break;
    }
    if (!replaying) QLoggingCategory::setFilterRules(QString());
}
