// Connect press to `connected` against the in-process loopback backend and the fake core, real time.
// The floor is fixed: 900 ms alive wait + 800 ms verification pause; the budget is the floor + 100 ms.
// With VELTVPN_BENCH_CORE naming the real sing-box and VELTVPN_BENCH_PROFILE a profile file (subscription,
// config), it runs the real core and its TUN instead: as root, inside a network namespace of the test
// world (tests/realcore/world.sh), so that the host's routing is never touched.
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

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace veltvpn;
using namespace veltvpn::test;
using Json = nlohmann::ordered_json;

// Waits in a plain event loop woken by the status itself: a polling wait sleeps between looks and
// would add its own delay to every step of the connect.
static bool waitForStage(VpnController& controller, VpnStage stage, int timeoutMs) {
    if (controller.state().stage() == stage) return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto watch = controller.listen([&](const VpnStatus&, const VpnStatus& next) {
        if (next.stage() == stage) loop.quit();
    });
    loop.exec();
    return controller.state().stage() == stage;
}

// The profile and the core of this run: the fake's, or the real ones the environment names.
static Json benchProfile() {
    const QString file = qEnvironmentVariable("VELTVPN_BENCH_PROFILE");
    if (file.isEmpty()) return Json{{"subscription", FakeBackend::activeSubscription()}, {"config", fakeCoreConfig()}};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return Json();
    const QByteArray text = in.readAll();
    Json profile = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (profile.is_object()) profile["subscription"] = FakeBackend::activeSubscription();
    return profile;
}

static QString benchCore() {
    const QString real = qEnvironmentVariable("VELTVPN_BENCH_CORE");
    return real.isEmpty() ? fakeCorePath() : real;
}

static void BM_ConnectToConnected(benchmark::State& state) {
    QTemporaryDir dir;
    FakeBackend backend;
    const Json profile = benchProfile();
    if (!profile.is_object()) {
        state.SkipWithError("VELTVPN_BENCH_PROFILE is no profile");
        return;
    }
    const QString core = benchCore();
    backend.primary().answer("GET", "/app/config", devbackend::ServerReply::json(200, profile));
    backend.primary().answer("GET", "/ip", devbackend::ServerReply::json(200, Json{{"ip", "127.0.0.1"}}));
    auto keychain = std::make_shared<FakeKeychain>();
    keychain->items.insert(QStringLiteral("veltvpn_token"), QStringLiteral("token-1"));
    auto preferences = std::make_shared<FakePreferences>();
    PlatformRegistry platform;
    platform.registerService<Keychain>(QStringLiteral("keychain"), keychain);
    platform.registerService<Preferences>(QStringLiteral("preferences"), preferences);

    double total = 0;
    std::vector<double> times;
    for (auto _ : state) {
        AppGraph graph(platform);
        graph.overrideWith(apiClientProvider, [&](GraphHandle& handle) {
            ApiClientSettings settings{backend.primaryOrigin(), backend.fallbackOrigin(), {}};
            return std::make_unique<ApiClient>([] { return std::make_unique<QtHttpTransport>(); }, preferences,
                                               handle.graph().read(timersProvider), handle.graph().read(clockProvider),
                                               DeviceFacts::fromSystem(), settings);
        });
        graph.overrideWith(vpnEngineProvider, [&](GraphHandle& handle) {
            DesktopVpnEngineSeams seams;
            seams.timers = &handle.graph().read(timersProvider);
            seams.tempDir = [&] { return dir.path(); };
            seams.resolveBinary = [core] { return std::optional<QString>(core); };
            seams.privilegedInstall = false;
            auto engine = std::make_unique<VpnEngine>(std::make_unique<DesktopVpnEngine>(std::move(seams)));
            handle.onDispose([raw = engine.get()] { raw->dispose(); });
            return engine;
        });
        VpnController& controller = graph.read(vpnControllerProvider);
        QElapsedTimer elapsed;
        elapsed.start();
        auto call = controller.connect();
        const bool connected = waitForStage(controller, VpnStage::connected, 10000);
        const double ms = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        times.push_back(ms);
        if (!connected) state.SkipWithError("never connected");
        auto stop = controller.disconnect();
        waitForStage(controller, VpnStage::disconnected, 5000);
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
    }
    state.counters["ratio_to_floor"] = total / static_cast<double>(state.iterations()) / 1700.0;
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    const double median = times.size() % 2 ? times[times.size() / 2]
                                           : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    state.counters["median_ms"] = median;
    state.counters["worst_ms"] = times.back();
    state.counters["median_to_floor"] = median / 1700.0;
}
BENCHMARK(BM_ConnectToConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
