// The connection view: waiting for the first figures, a busy minute, a quiet minute, a repair under way,
// a minute with a repair in it, and no tunnel.
#include "connection_fixture.h"
#include "gallery.h"
#include "screens/connection/connection_screen.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>

#include <cmath>

namespace veltvpn::gallery {

namespace {

using namespace std::chrono_literals;

// The connection fixture reused as a gallery scene, holding the graph, virtual clock and fake
// traffic that a ConnectionScreen reads. Its helpers drive virtual time, either one second and one
// traffic sample at a time or until the controller reaches a stage.
class ConnectionScene final : public test::ConnectionTest {
public:
    ConnectionScene() {
        signIn();
        graph->read(trafficMonitorProvider);  // the tray builds it in the application
    }
    // An empty body, because gtest's TestBody is pure virtual and the fixture is built directly
    // here, not by a test run.
    void TestBody() override {}

    // Starts a connection, then moves 1700 ms and 2 s of virtual time so the connect and the node
    // lookup both complete.
    void connect() {
        auto started = controller().connect();
        time.advance(1700ms);
        time.advance(2s);  // the node in use is known
    }
    // Seconds of traffic that rise and fall the way a page load and a video do.
    void busy(int seconds, int from = 0) {
        // Each second i gives wave = 0.55 + 0.45·sin(i/6)·cos(i/17), between 0.10 and 1.00.
        // Download is 2,100,000·wave except when i % 13 == 5, which gives a 4,800,000 spike.
        // Upload swings between 60,000 and 180,000. At i = 0 this is 1,155,000 down and 120,000
        // up.
        for (int i = from; i < from + seconds; ++i) {
            const double wave = 0.55 + 0.45 * std::sin(i / 6.0) * std::cos(i / 17.0);
            const qint64 down = i % 13 == 5 ? 4'800'000 : qint64(2'100'000 * wave);
            second({qint64(120'000 + 60'000 * std::sin(i / 4.0)), down});
        }
    }
    // The clock moves first, so each sample is pushed at a fresh second.
    void second(TrafficRates rates) {
        time.advance(1s);
        traffic->push(rates);
    }
    // Stops the exit-IP and probe answers, then pushes idle seconds until the controller reports
    // reconnecting, for at most 40 seconds.
    void reconnecting() {
        exitIpAnswers = probeAnswers = false;
        for (int i = 0; i < 40 && controller().state().stage() != VpnStage::reconnecting; ++i) second({0, 0});
    }

    using test::ConnectionTest::controller;
    using test::ConnectionTest::exitIpAnswers;
    using test::ConnectionTest::graph;
    using test::ConnectionTest::probeAnswers;
    using test::ConnectionTest::time;
    using test::ConnectionTest::traffic;
};

using Arrange = std::function<void(ConnectionScene&)>;

// The screen is built and shown first: it reads the figures only while on screen.
State scene(const char* name, bool connected, Arrange afterShow) {
    // Shared by the build and afterShow lambdas, so afterShow can reach the scene that the build
    // step created.
    auto current = std::make_shared<ConnectionScene*>(nullptr);
    return {name,
            [=](const QString&) {
                auto owned = std::make_shared<ConnectionScene>();
                ConnectionScene& s = *owned;
                if (connected) s.connect();
                // What the core moved before the view opened.
                s.traffic->coreTotals = TrafficTotals{38'000'000, 1'240'000'000};
                auto* view = new ConnectionScreen(*s.graph);
                *current = &s;
                // The scene lives as long as the view, since the view is returned as a bare
                // pointer.
                keepWith(view, owned);
                return static_cast<QWidget*>(view);
            },
            [=](QWidget*) {
                ConnectionScene& s = **current;
                // Moves the clock by the totals read's delay, so the view's first totals arrive
                // before the scene is arranged.
                s.time.advance(s.traffic->totalsTakes);
                if (afterShow) afterShow(s);
                QCoreApplication::processEvents();
            }};
}

const bool connection = add({"connection_screen",
                             {440, 820},
                             {
                                 scene("waiting", true, {}),
                                 scene("busy", true,
                                       [](ConnectionScene& s) {
                                           s.graph->read(lastExitCheckProvider)
                                               .set(ExitCheckRecord{QStringLiteral("198.51.100.20"), s.time.now()});
                                           s.busy(60);
                                       }),
                                 scene("stalled", true,
                                       [](ConnectionScene& s) {
                                           // 61 seconds with no traffic, a whole minute of
                                           // silence.
                                           for (int i = 0; i < 61; ++i) s.second({0, 0});
                                       }),
                                 scene("reconnecting", true,
                                       [](ConnectionScene& s) {
                                           s.busy(30);
                                           s.reconnecting();
                                       }),
                                 scene("resumed_after_gap", true,
                                       [](ConnectionScene& s) {
                                           s.busy(20);
                                           s.reconnecting();
                                           // Answers come back, and the clock moves for up to 40
                                           // seconds until the controller is connected again.
                                           s.exitIpAnswers = s.probeAnswers = true;
                                           for (int i = 0; i < 40 && s.controller().state().stage() != VpnStage::connected; ++i)
                                               s.time.advance(1s);
                                           // Starts the wave at i = 40, so its phase differs from
                                           // the 0–19 run before the gap.
                                           s.busy(20, 40);
                                       }),
                                 scene("not_connected", false, {}),
                             },
                             /*fill=*/true});

}  // namespace

}  // namespace veltvpn::gallery
