/*
 * Tests the application's start with fake platform services put in a registry. startApp prepares
 * the window through a fixed order of calls, builds the root with the splash as the first screen,
 * registers a path lookup and feeds the app info service into the version provider. The other
 * tests check two things: the private temp directory is a real directory with no group or other
 * permissions, and window centring picks the display under the pointer, else the primary one.
 */
#include "fake_platform.h"
#include "main/app_entry.h"
#include "main/navigator.h"
#include "main/veltvpn_app.h"
#include "platform/path_lookup.h"
#include "platform/platform_registry.h"
#include "platform/screen_info.h"
#include "screens/splash_screen.h"
#include "state/app_providers.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltvpn;

TEST(AppEntry, PreparesTheWindowThenRunsTheRootWithTheSplash) {
    PlatformRegistry registry;
    auto window = std::make_shared<test::FakeWindowFacility>();
    registry.registerService<AppInfo>("app_info", std::make_shared<test::FakeAppInfo>("1.4.2", "17"));
    registry.registerService<WindowFacility>("window", window);

    AppRuntime runtime = startApp(registry);

    // The fake window records each call by name. The window must be set up and given its options
    // before it is shown and focused.
    EXPECT_EQ(window->calls, (QStringList{"init", "options", "show", "focus"}));
    EXPECT_EQ(window->applied.size, QSize(440, 820));
    EXPECT_EQ(window->applied.minimumSize, QSize(360, 640));
    EXPECT_TRUE(window->applied.centred);
    EXPECT_EQ(window->applied.title, "VeltVPN");
    ASSERT_TRUE(runtime.root);
    EXPECT_EQ(window->content, runtime.root.data());
    EXPECT_NE(qobject_cast<SplashScreen*>(runtime.root->navigator().current()), nullptr);
    EXPECT_TRUE(registry.has<PathLookup>());
    // The version text joins the fake's version and build as "version (build)".
    EXPECT_EQ(QCoro::waitFor(runtime.graph->read(appVersionProvider).refresh()), "1.4.2 (17)");
    // Shutting down drops the root, so the runtime's pointer is empty afterwards.
    runtime.shutdown();
    EXPECT_FALSE(runtime.root);
    // The splash's pause runs on a real timer here: let it pass, so that its routine ends (as it does in
    // the running application) instead of waiting on past the test.
    QEventLoop later;
    // The local loop ends only through this timer, one splash pause plus 100 ms later.
    QTimer::singleShot(SplashScreen::pause + std::chrono::milliseconds(100), &later, &QEventLoop::quit);
    later.exec();
}

TEST(AppEntry, PrivateTempDirIsOwnerOnly) {
    const QString dir = DefaultPathLookup().privateTempDir();
    QFileInfo info(dir);
    ASSERT_TRUE(info.isDir()) << dir.toStdString();
    EXPECT_FALSE(info.isSymLink());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

TEST(WindowCentring, UsesTheDisplayUnderThePointerElsePrimary) {
    const QList<Display> displays{{QRect(0, 25, 1440, 875), true}, {QRect(1440, 0, 1920, 1080), false}};
    const QSize window(440, 820);
    struct Case {
        const char* name;
        QPoint pointer;
        QPoint expected;
    } cases[] = {
        {"pointer on primary", {100, 100}, {500, 52}},
        {"pointer on second", {2000, 500}, {2180, 130}},
        {"pointer nowhere", {-500, -500}, {500, 52}},
    };
    // A window is centred inside the display's rectangle, with halves rounded down. On the
    // primary: x = (1440 − 440) / 2 = 500 and y = 25 + (875 − 820) / 2 = 52. On the second: x =
    // 1440 + (1920 − 440) / 2 = 2180 and y = (1080 − 820) / 2 = 130. A pointer on no display falls
    // back to the primary.
    for (const auto& c : cases) EXPECT_EQ(centredPosition(window, displays, c.pointer), c.expected) << c.name;
    // A window larger than the display is not clamped: (800 − 440) / 2 = 180 and (600 − 820) / 2 =
    // −110. The only display is used even though it is not marked primary and the pointer is off
    // it.
    EXPECT_EQ(centredPosition(window, {{QRect(0, 0, 800, 600), false}}, {5000, 5000}), QPoint(180, -110));
}
