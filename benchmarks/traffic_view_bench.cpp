// The connection view while it is open: the cost of one frame of the graph (a new figure redraws its
// curves; between figures the image only slides), and the CPU the open view takes in real time, with
// a figure a second as the core sends them. Run it on the display a user has (QT_QPA_PLATFORM=xcb under
// Xvfb) for figures that include the window system; `--seconds N` sets the real-time run (30 by default).
#include "base/detached_task.h"
#include "connection_fixture.h"
#include "screens/connection/connection_screen.h"
#include "themed_host.h"
#include "views/traffic_graph.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

class Scene final : public ConnectionTest {
public:
    Scene() {
        signIn();
        graph->read(trafficMonitorProvider);
        startDetached(graph->read(vpnControllerProvider).connect(), "connect");
        time.advance(1700ms);
        if (stage() != VpnStage::connected) qFatal("the scene did not connect");
    }
    void TestBody() override {}
    // The figure of second `i`: a busy, uneven minute.
    TrafficRates figure(int i) const {
        return {qint64(120'000 + 60'000 * std::sin(i / 4.0)), qint64(2'100'000 * (0.55 + 0.45 * std::sin(i / 6.0)))};
    }
    using ConnectionTest::graph;
    using ConnectionTest::time;
    using ConnectionTest::traffic;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(share * values.size()))];
}

// Real seconds with the view shown (or not, the window still up and everything else running), virtual
// time kept level with the real clock.
double cpuShare(Scene& scene, QWidget* view, bool shown, int seconds, int& figure) {
    view->setVisible(shown);
    QCoreApplication::processEvents();
    QElapsedTimer real;
    real.start();
    qint64 followed = 0;
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, [&] {
        const qint64 now = real.elapsed();
        // Whole seconds bring the core's figure of that second.
        while (followed + 1000 <= now) {
            followed += 1000;
            scene.time.advance(1s);
            scene.traffic->push(scene.figure(figure++));
        }
    });
    follow.start(100);
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return (cpuSeconds() - before) / (real.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int seconds = 30;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    QApplication app(argc, argv);
    Scene scene;
    QWidget* host = makeThemedHost(true, QStringLiteral("en")).release();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ConnectionScreen(*scene.graph);
    layout->addWidget(view);
    host->resize(440, 820);
    host->show();
    QCoreApplication::processEvents();
    TrafficGraph* graph = view->trafficGraph();
    int figure = 0;
    for (; figure < 60; ++figure) {
        scene.time.advance(1s);
        scene.traffic->push(scene.figure(figure));
    }

    // One frame of the graph at each pixel ratio: with a new figure (curves drawn anew) and sliding.
    for (const qreal ratio : {1.0, 2.0}) {
        std::vector<double> fresh, sliding;
        QImage target(graph->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer clock;
            clock.start();
            graph->setReport(scene.graph->read(trafficMonitorProvider).state());
            graph->render(&target);
            fresh.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            graph->render(&target);
            sliding.push_back(clock.nsecsElapsed() / 1e6);
        }
        std::printf("graph frame at %.0fx: new figure median %.3f ms (p99 %.3f), sliding median %.3f ms (p99 %.3f)\n",
                    ratio, median(fresh), percentile(fresh, 0.99), median(sliding), percentile(sliding, 0.99));
    }

    const double hidden = cpuShare(scene, view, false, seconds, figure);
    const double open = cpuShare(scene, view, true, seconds, figure);
    std::printf("CPU over %d s with a figure a second: view open %.3f %% of a core, without the view %.3f %% "
                "(the window, the node polls and the scene), the view's own %.3f %%\n",
                seconds, open * 100, hidden * 100, (open - hidden) * 100);
    delete host;
    return 0;
}
