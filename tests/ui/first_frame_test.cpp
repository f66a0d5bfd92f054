/*
 * Tests how work is held back until the first frame. afterFirstFrame runs its work once
 * firstFrameProvider turns true, or at once if it already is. A FirstFrameWatch on a root widget
 * sets that provider after the root's first paint, or after firstFrameWait on the graph's clock if
 * the root is never painted. The Start fixture runs the whole start with fake window, tray and
 * keychain services. It checks that the tray, the keychain read and the VPN controller wait for
 * the splash's first paint, except in a hidden start.
 */
#include "fake_keychain.h"
#include "fake_platform.h"
#include "fake_tray.h"
#include "graph_fixture.h"
#include "main/app_entry.h"
#include "main/first_frame_watch.h"
#include "main/navigator.h"
#include "main/veltvpn_app.h"
#include "platform/keychain.h"
#include "platform/platform_registry.h"
#include "screens/splash_screen.h"
#include "state/app_providers.h"
#include "state/first_frame.h"
#include "views/desktop_tray.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

namespace {

// Three passes let work queued once the paint ends, and whatever it queues in turn, get to run.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A graph on virtual time whose first frame is still to come, as a start with a window has it.
struct WaitingGraph {
    PlatformRegistry platform;
    test::VirtualTime time;
    AppGraph graph{platform};

    WaitingGraph() {
        test::useVirtualTime(graph, time);
        // Marks the first frame as not yet drawn. A fresh graph counts it as drawn, as the test
        // with a graph of its own shows.
        graph.read(firstFrameProvider).set(false);
    }
};

}  // namespace

TEST(FirstFrame, WorkWaitsForTheRootsFirstPaintAndLaterWorkGoesAtOnce) {
    WaitingGraph g;
    QWidget root;
    root.resize(120, 80);
    new FirstFrameWatch(&root, g.graph);
    int ran = 0;
    const Registration waiting = afterFirstFrame(g.graph, [&ran] { ++ran; });
    settle();
    EXPECT_EQ(ran, 0) << "nothing was painted yet";

    root.grab();  // paints the root
    EXPECT_EQ(ran, 0) << "the frame is flushed as the paint pass ends: the work goes after it";
    settle();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(g.graph.read(firstFrameProvider).state());

    int later = 0;
    // Work registered after the frame is drawn runs inside the call itself.
    const Registration now = afterFirstFrame(g.graph, [&later] { ++later; });
    EXPECT_EQ(later, 1);
    root.grab();
    settle();
    EXPECT_EQ(ran, 1) << "a second paint does not run the work again";
}

TEST(FirstFrame, AWindowNeverDrawnHoldsNothingBackPastTheWait) {
    WaitingGraph g;
    QWidget root;
    new FirstFrameWatch(&root, g.graph);
    int ran = 0;
    const Registration waiting = afterFirstFrame(g.graph, [&ran] { ++ran; });
    // Only the graph's virtual clock moves. With firstFrameWait − 1 ms gone the work still waits,
    // and the last millisecond releases it.
    g.time.advance(firstFrameWait - 1ms);
    EXPECT_EQ(ran, 0);
    g.time.advance(1ms);
    EXPECT_EQ(ran, 1);
    // A paint after the wait has run out does not run the work a second time.
    root.grab();
    settle();
    EXPECT_EQ(ran, 1);
}

TEST(FirstFrame, DroppedWorkNeverRunsAndKeptWorkRunsOnce) {
    WaitingGraph g;
    int dropped = 0, kept = 0;
    // Not const, so that cancel can be called on it below.
    Registration droppedWork = afterFirstFrame(g.graph, [&dropped] { ++dropped; });
    const Registration keptWork = afterFirstFrame(g.graph, [&kept] { ++kept; });
    droppedWork.cancel();
    // Setting true twice runs the kept work only once, and the cancelled work not at all.
    g.graph.read(firstFrameProvider).set(true);
    g.graph.read(firstFrameProvider).set(true);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(kept, 1);
}

TEST(FirstFrame, AGraphOfItsOwnGoesAheadAtOnce) {
    PlatformRegistry platform;
    // This graph never had its first frame marked false, so it counts the frame as drawn and the
    // work goes ahead inside the call.
    AppGraph graph(platform);
    int ran = 0;
    const Registration work = afterFirstFrame(graph, [&ran] { ++ran; });
    EXPECT_EQ(ran, 1);
}

namespace {

// The start as the host makes it, with a tray and a keychain that record what they are asked.
struct Start {
    PlatformRegistry registry;
    std::shared_ptr<test::FakeWindowFacility> window = std::make_shared<test::FakeWindowFacility>();
    std::shared_ptr<test::FakeTray> tray = std::make_shared<test::FakeTray>();
    std::shared_ptr<test::FakeKeychain> keychain = std::make_shared<test::FakeKeychain>();
    AppRuntime runtime;

    // Each fake is registered before startApp so the start finds it. The fixture keeps shared
    // pointers to read what the fakes recorded.
    explicit Start(StartOptions options) {
        registry.registerService<WindowFacility>("window", window);
        registry.registerService<TrayFacility>("tray", tray);
        registry.registerService<Keychain>("keychain", keychain);
        runtime = startApp(registry, options);
    }
    ~Start() {
        // The runtime is shut down first, before the members, the fakes among them, are destroyed.
        runtime.shutdown();
        // The splash's pause runs on a real timer: let it pass, so its routine ends before the fakes go.
        QEventLoop later;
        QTimer::singleShot(SplashScreen::pause + 100ms, &later, &QEventLoop::quit);
        later.exec();
    }
    bool trayStarted() const { return !tray->icon.isEmpty(); }
    // The store counts as read once the keychain journal holds the read of the onboarding flag.
    bool storeRead() const { return keychain->journal.contains(QStringLiteral("read veltvpn_onboarding_done")); }
    bool controllerBuilt() const { return runtime.graph->isAlive(&vpnControllerProvider); }
};

}  // namespace

TEST(FirstFrame, TheTrayTheStoreAndTheTunnelWaitForTheSplashToBeDrawn) {
    Start start({});
    // Event loop passes alone do not paint the root, so nothing that waits for the first frame has
    // started yet.
    settle();
    EXPECT_FALSE(start.trayStarted());
    EXPECT_FALSE(start.storeRead());
    EXPECT_FALSE(start.controllerBuilt());
    ASSERT_TRUE(start.runtime.root);
    EXPECT_NE(qobject_cast<SplashScreen*>(start.runtime.root->navigator().current()), nullptr);

    // grab paints the root, and the held work runs on the passes that follow: the tray gets the
    // desktop tray's icon and a menu.
    start.runtime.root->grab();
    settle();
    EXPECT_EQ(start.tray->icon, QString::fromLatin1(DesktopTray::iconPath));
    EXPECT_FALSE(start.tray->menu.isEmpty());
    EXPECT_TRUE(start.storeRead());
    EXPECT_TRUE(start.controllerBuilt());
}

TEST(FirstFrame, AStartToTheTrayWaitsForNothing) {
    // A hidden start has no splash to wait for. Tray and controller are up when startApp returns,
    // and the store is read once the event loop runs.
    Start start({.hidden = true});
    EXPECT_TRUE(start.trayStarted());
    EXPECT_TRUE(start.controllerBuilt());
    settle();
    EXPECT_TRUE(start.storeRead());
}
