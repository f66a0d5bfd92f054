// The locations screen with 500 locations: the first frame (list built and drawn), and one latency
// result arriving while the list is shown (map published, row updated, frame drawn). A frame is 16 ms.
#include "base/detached_task.h"
#include "connection_fixture.h"
#include "screens/locations/location_list_model.h"
#include "screens/locations/locations_screen.h"
#include "themed_host.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

constexpr int locationCount = 500;

// The connection fixture's graph, connected, with a profile of 500 locations; the core answers the
// delay of location i after i ms.
class Scene final : public ConnectionTest {
public:
    Scene() {
        Json locations = Json::array();
        Json config = profileConfig();
        const char* countries[] = {"Germany (Frankfurt)", "Finland", "Netherlands", "Japan (Tokyo)", "Germany (Berlin)"};
        for (int i = 0; i < locationCount; ++i) {
            const std::string tag = "node-" + std::to_string(i);
            locations.push_back({{"tag", tag}, {"country", countries[i % 5]}, {"city", "City " + std::to_string(i)}, {"flag", "🇩🇪"}});
            config["outbounds"].push_back({{"type", "vless"}, {"tag", tag}, {"server", "192.0.2.1"}, {"server_port", 443}});
            control.delays[QStringLiteral("/proxies/%1/delay").arg(QString::fromStdString(tag))] = Millis(i + 1);
            controlApi.delays[QString::fromStdString(tag)] = 40 + i;
        }
        answerProfile(config, {{"active", true}}, locations);
        signIn();
        startDetached(graph->read(vpnControllerProvider).connect(), "connect");
        time.advance(1700ms);
        if (stage() != VpnStage::connected) qFatal("the scene did not connect");
        // The profile at hand, as when the user opens the screen from home.
        profile = graph->watch(configProvider);
        for (int i = 0; i < 100 && !profile.value().value(); ++i) {
            QCoreApplication::processEvents();
            time.advance(1ms);
        }
        if (!profile.value().value() || profile.value().value()->locations.size() != locationCount)
            qFatal("the scene has no profile");
    }
    void TestBody() override {}
    AsyncWatch<ConfigResult> profile;
    using ConnectionTest::graph;
    using ConnectionTest::time;
};

LocationListModel& modelOf(QWidget* host) { return *host->findChild<LocationsScreen*>()->model(); }

QWidget* showScreen(Scene& scene) {
    QWidget* host = makeThemedHost(true, QStringLiteral("en")).release();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LocationsScreen(*scene.graph));
    host->resize(440, 820);
    host->show();
    host->repaint();
    if (modelOf(host).rowCount() != locationCount + 1) qFatal("the list is not shown");
    return host;
}

double millisSince(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

}  // namespace

static void BM_FirstFrameOf500Locations(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QWidget* host = showScreen(scene);
        state.SetIterationTime(millisSince(clock) / 1000);
        delete host;
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_FirstFrameOf500Locations)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Each iteration: 500 results, one per millisecond of virtual time, each drawn before the next.
static void BM_LatencyResultWith500Shown(benchmark::State& state) {
    Scene scene;
    std::vector<double> steps;
    for (auto _ : state) {
        QWidget* host = showScreen(scene);
        QCoreApplication::processEvents();  // the first measurement starts after the first frame
        auto* list = host->findChild<QListView*>();
        for (int i = 0; i < locationCount; ++i) {
            QElapsedTimer clock;
            clock.start();
            scene.time.advance(1ms);
            list->viewport()->repaint();
            steps.push_back(millisSince(clock));
        }
        state.SetIterationTime(std::accumulate(steps.end() - locationCount, steps.end(), 0.0) / locationCount / 1000);
        delete host;
        QCoreApplication::processEvents();
    }
    std::sort(steps.begin(), steps.end());
    state.counters["median_ms"] = steps[steps.size() / 2];
    state.counters["max_ms"] = steps.back();
}
BENCHMARK(BM_LatencyResultWith500Shown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
