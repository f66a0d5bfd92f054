// The controller with the real engine, the fake core and the in-process backend, in real time.
#include "fake_backend.h"
#include "fake_core/fake_core_harness.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "platform/keychain.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "services/backend/qt_http_transport.h"
#include "services/tunnel/desktop_vpn_engine.h"
#include "state/app_providers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>

using namespace veltvpn;
using namespace veltvpn::test;
using Json = nlohmann::ordered_json;

namespace {

const ServerLocation frankfurt{"node-a", "Германия", "Франкфурт", "🇩🇪"};

// Runs the real controller and engine against the in-process backend and the fake core binary, all
// in real time. The fake keychain and preferences are registered in the PlatformRegistry that the
// AppGraph is built over, and the ApiClient and VpnEngine providers are overridden to point at
// them.
class ControllerIntegrationTest : public FakeCoreTest {
protected:
    // The base SetUp runs first because dir() and path(), which the engine seams and serveProfile
    // use, belong to it. The token goes into the keychain before the graph exists, so the
    // controller starts out signed in. The /generate_204 answer is the probe URL that the
    // ApiClient settings below list.
    void SetUp() override {
        FakeCoreTest::SetUp();
        keychain->items.insert(QStringLiteral("veltvpn_token"), QStringLiteral("token-1"));
        platform.registerService<Keychain>(QStringLiteral("keychain"), keychain);
        platform.registerService<Preferences>(QStringLiteral("preferences"), preferences);
        serveProfile(Json::object());
        backend.primary().answer("GET", "/ip", devbackend::ServerReply::json(200, Json{{"ip", "127.0.0.1"}}));
        backend.primary().answer("GET", "/generate_204", devbackend::ServerReply::empty(204));

        graph = std::make_unique<AppGraph>(platform);
        // The transport factory builds a fresh QtHttpTransport each time it is called, and the
        // only probe target is the primary origin's /generate_204.
        graph->overrideWith(apiClientProvider, [this](GraphHandle& handle) {
            ApiClientSettings settings{backend.primaryOrigin(), backend.fallbackOrigin(),
                                       {backend.primaryOrigin() + QStringLiteral("/generate_204")}};
            return std::make_unique<ApiClient>([] { return std::make_unique<QtHttpTransport>(); }, preferences,
                                               handle.graph().read(timersProvider), handle.graph().read(clockProvider),
                                               DeviceFacts::fromSystem(), settings);
        });
        graph->overrideWith(vpnEngineProvider, [this](GraphHandle& handle) {
            DesktopVpnEngineSeams seams;
            seams.timers = &handle.graph().read(timersProvider);
            // The core's configuration file lands in the test directory, and runningConfig() reads
            // it from there under DesktopVpnEngine::configFileName.
            seams.tempDir = [this] { return dir(); };
            seams.resolveBinary = [] { return std::optional<QString>(fakeCorePath()); };
            seams.privilegedInstall = false;
            // The host's routing rules and interfaces stay out of it.
            seams.clearCoreLeftovers = []() -> QCoro::Task<> { co_return; };
            // Reporting no interface as present, together with the no-op leftover cleanup, keeps
            // the test from touching the host's network state.
            seams.interfacePresent = [](const QString&) { return false; };
            auto engine = std::make_unique<VpnEngine>(std::make_unique<DesktopVpnEngine>(std::move(seams)));
            // The graph owns the engine, and dispose() runs through this hook when the graph is
            // disposed; the raw pointer stays valid until then.
            handle.onDispose([raw = engine.get()] { raw->dispose(); });
            return engine;
        });
    }

    // The graph is reset before the base teardown so that the engine is disposed, and its core
    // stopped, while the base fixture is still in place.
    void TearDown() override {
        graph.reset();
        FakeCoreTest::TearDown();
    }

    // The profile: the fake core's configuration with these directives, unsigned.
    void serveProfile(Json directives) {
        // This always overwrites any "journal" key the caller passed, so journal() reads the file
        // the fake core writes.
        directives["journal"] = path(QStringLiteral("journal.jsonl")).toStdString();
        // The subscription is active and there is one location, node-a, which is the tag that
        // frankfurt carries.
        const Json profile{{"subscription", FakeBackend::activeSubscription()},
                           {"config", fakeCoreConfig(directives)},
                           {"locations", Json::array({{{"tag", "node-a"}, {"country", "Германия"}}})}};
        // Tests call this again after SetUp to serve other directives, such as refuseSelect or
        // ignoreSigterm, on the next fetch.
        backend.primary().answer("GET", "/app/config", devbackend::ServerReply::json(200, profile));
    }

    VpnController& controller() { return graph->read(vpnControllerProvider); }
    // Polls the stage while processing events and returns false on timeout, so a caller's ASSERT
    // fails instead of hanging.
    bool reaches(VpnStage stage, int ms = 8000) {
        return QTest::qWaitFor([&] { return controller().state().stage() == stage; }, ms);
    }
    // A missing file gives an empty string, so a contains() check fails and the streamed content
    // shows why.
    QString journal() {
        QFile file(path(QStringLiteral("journal.jsonl")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QByteArray runningConfig() {
        QFile file(path(QString::fromLatin1(DesktopVpnEngine::configFileName)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    FakeBackend backend;
    // These shared pointers are registered in the platform and also handed straight to the
    // ApiClient, so both use the same objects.
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    PlatformRegistry platform;
    // This is held in a unique_ptr so that TearDown can destroy it at a chosen point.
    std::unique_ptr<AppGraph> graph;
};

}  // namespace

TEST_F(ControllerIntegrationTest, ConnectReachesConnectedThroughTheFakeCore) {
    auto call = controller().connect();
    ASSERT_TRUE(reaches(VpnStage::connected));
    // Exactly one fake core process is running, and at least one /ip request shows that the
    // verification went through the backend.
    EXPECT_EQ(strayFakeCores().size(), 1u);
    EXPECT_GE(backend.primary().count(QStringLiteral("/ip")), 1);
    auto stop = controller().disconnect();
    ASSERT_TRUE(reaches(VpnStage::disconnected));
    // The core process exits some time after the stage reads disconnected, so the test waits up to
    // 5 s for it to be gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return strayFakeCores().empty(); }, 5000));
}

TEST_F(ControllerIntegrationTest, ChoosingALocationWhileConnectedSwitchesTheRunningCore) {
    auto call = controller().connect();
    ASSERT_TRUE(reaches(VpnStage::connected));
    const auto cores = strayFakeCores();
    auto select = controller().selectLocation(frankfurt);
    ASSERT_TRUE(reaches(VpnStage::connected));
    // The fake core's journal records the selector switch as a PUT to /proxies/proxy naming node-a
    // and answered 204.
    EXPECT_TRUE(journal().contains(R"("method":"PUT","path":"/proxies/proxy","query":"","body":"{\"name\":\"node-a\"}","status":204)"))
        << journal().toStdString();
    EXPECT_EQ(strayFakeCores(), cores);  // the same process
}

TEST_F(ControllerIntegrationTest, ACoreKilledFromOutsideShowsTheEnginesErrorAndIsNotRepaired) {
    auto call = controller().connect();
    ASSERT_TRUE(reaches(VpnStage::connected));
    const auto cores = strayFakeCores();
    ASSERT_EQ(cores.size(), 1u);
    ::kill(cores[0], SIGKILL);
    ASSERT_TRUE(reaches(VpnStage::error));
    // SIGKILL makes the engine report exit code -9 in its text.
    EXPECT_EQ(controller().state().error(), QStringLiteral("sing-box завершился с кодом -9"));
    // Halted: no repair is scheduled, so nothing follows (the virtual-time tests walk the minutes after).
    EXPECT_EQ(controller().phase(), Phase::halted);
    EXPECT_TRUE(strayFakeCores().empty());
}

TEST_F(ControllerIntegrationTest, ARefusedSelectionRestartsTheCoreWithTheChoiceAsDefault) {
    // With refuseSelect, the fake core refuses the switch, so the new location can only take
    // effect through a restart.
    serveProfile(Json{{"refuseSelect", true}});
    auto call = controller().connect();
    ASSERT_TRUE(reaches(VpnStage::connected));
    const auto before = strayFakeCores();
    auto select = controller().selectLocation(frankfurt);
    // The test waits for a core set that is non-empty and differs from before, meaning the old
    // core is gone and a new one is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strayFakeCores().empty() && strayFakeCores() != before; }, 8000));
    ASSERT_TRUE(reaches(VpnStage::connected));
    // The restarted configuration's "proxy" selector keeps all of its outbounds but has node-a as
    // its default.
    EXPECT_TRUE(runningConfig().contains(R"("tag":"proxy","outbounds":["auto","node-a","node-b"],"default":"node-a")"))
        << runningConfig().toStdString();
}

// A bounded storm of user actions, profile changes (some with a core that ignores SIGTERM) and cores
// killed from outside, in real time. Throughout: never two cores, and connected only over a running
// core. At the end the last word decides, and after a disconnect nothing is left.
// Another storm: VELTVPN_STORM_SEED=<seed>.
TEST_F(ControllerIntegrationTest, StormOfActionsKeepsEveryPromiseAndEndsAsTheLastOneSays) {
    const QByteArray given = qgetenv("VELTVPN_STORM_SEED");
    // A fixed default keeps runs repeatable. The seed is printed and traced so that a failing
    // storm can be rerun through the environment variable.
    const quint32 seed = given.isEmpty() ? 20261216u : given.toUInt();
    std::printf("storm seed %u\n", seed);
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    std::string journalOfSteps;
    const auto note = [&](const char* what) { journalOfSteps += std::string("  ") + what + "\n"; };
    int mostCores = 0;
    int connectedWithoutCore = 0;
    // A streak of two polls is needed before counting. For example, connected with 0 cores on two
    // polls in a row makes suspicious 1, then 2, which counts once; a third such poll makes 3 and
    // adds nothing, since only the value 2 counts.
    int suspicious = 0;  // polls in a row that saw connected without exactly one core
    const auto watchFor = [&](int ms) {
        QElapsedTimer clock;
        clock.start();
        do {
            const int cores = static_cast<int>(strayFakeCores().size());
            mostCores = std::max(mostCores, cores);
            // A core killed from outside is seen gone a moment before its exit is reported: two polls.
            suspicious = controller().state().stage() == VpnStage::connected && cores != 1 ? suspicious + 1 : 0;
            if (suspicious == 2) ++connectedWithoutCore;
            QTest::qWait(20);
        } while (clock.elapsed() < ms);
    };
    // The tasks are kept here until the test ends, and none are awaited.
    std::vector<QCoro::Task<>> calls;
    for (int step = 0; step < 25; ++step) {
        // bounded(8) gives a value from 0 to 7. Connect gets 0 and 1, and the default branch (6
        // and 7) kills cores, so each of those is twice as likely as any other action.
        switch (random.bounded(8)) {
        case 0:
        case 1: note("connect"); calls.push_back(controller().connect()); break;
        case 2: note("disconnect"); calls.push_back(controller().disconnect()); break;
        case 3: note("toggle"); calls.push_back(controller().toggle()); break;
        case 4:
            note("location");
            // nullopt clears the chosen location instead of picking frankfurt.
            calls.push_back(controller().selectLocation(random.bounded(2) ? std::optional<ServerLocation>(frankfurt)
                                                                          : std::nullopt));
            break;
        case 5: {
            const bool stubborn = random.bounded(2) == 0;
            note(stubborn ? "refresh to a core that ignores SIGTERM" : "refresh to a plain core");
            // The step number as marker makes consecutive plain profiles differ from each other.
            serveProfile(stubborn ? Json{{"ignoreSigterm", true}} : Json{{"marker", step}});
            // The controller is passed by reference into a coroutine that swallows any exception
            // from refreshProfile, so a failed refresh does not end the storm.
            calls.push_back([](VpnController& c) -> QCoro::Task<> {
                try {
                    co_await c.refreshProfile();
                } catch (...) {
                }
            }(controller()));
            break;
        }
        default: {
            note("core killed from outside");
            for (const int pid : strayFakeCores()) ::kill(pid, SIGKILL);
            break;
        }
        }
        // Each step is followed by between 0 and 899 ms of watching.
        watchFor(static_cast<int>(random.bounded(900)));
    }

    // The last word decides.
    serveProfile(Json::object());
    // The final action comes from the same generator, so the seed also fixes which way the storm
    // ends.
    const bool connects = random.bounded(2) == 0;
    note(connects ? "-- connect" : "-- disconnect");
    if (connects) {
        calls.push_back(controller().connect());
        // The 20 s allowance covers the teardown of a stubborn core left by the storm, and the
        // message shows the stage reached along with every step taken.
        ASSERT_TRUE(reaches(VpnStage::connected, 20000)) << stageName(controller().state().stage()) << "\n" << journalOfSteps;
        watchFor(1000);
        EXPECT_EQ(strayFakeCores().size(), 1u);
        EXPECT_EQ(controller().state().stage(), VpnStage::connected);
    } else {
        calls.push_back(controller().disconnect());
        watchFor(6000);  // a stubborn core takes up to 5 s
        EXPECT_TRUE(strayFakeCores().empty()) << journalOfSteps;
        EXPECT_EQ(controller().state().stage(), VpnStage::disconnected) << journalOfSteps;
    }
    // These hold across every poll of the storm, not only at the end.
    EXPECT_LE(mostCores, 1) << journalOfSteps;
    EXPECT_EQ(connectedWithoutCore, 0) << journalOfSteps;
}
