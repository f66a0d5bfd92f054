#include "fake_platform.h"
#include "main/app_entry.h"
#include "platform/platform_registry.h"
#include "screens/splash_screen.h"
#include "state/app_graph.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace veltvpn;

// Started at login or by the command line: the window gets its options, so it opens right when asked
// for, but is neither shown nor focused.
TEST(HiddenStart, PreparesTheWindowWithoutShowingIt) {
    PlatformRegistry registry;
    auto window = std::make_shared<test::FakeWindowFacility>();
    registry.registerService<AppInfo>("app_info", std::make_shared<test::FakeAppInfo>("1.4.2", "17"));
    registry.registerService<WindowFacility>("window", window);

    AppRuntime runtime = startApp(registry, {.hidden = true});
    QCoreApplication::processEvents();

    EXPECT_EQ(window->calls, (QStringList{"init", "options"}));
    EXPECT_EQ(window->applied.size, QSize(440, 820));
    runtime.shutdown();
    // The splash's pause runs on a real timer here: let it pass, so that its routine ends (as it does in
    // the running application) instead of waiting on past the test.
    QEventLoop later;
    QTimer::singleShot(SplashScreen::pause + std::chrono::milliseconds(100), &later, &QEventLoop::quit);
    later.exec();
}
