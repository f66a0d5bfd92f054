#include "main/app_entry.h"

#include "main/first_frame_watch.h"
#include "main/veltvpn_app.h"
#include "platform/path_lookup.h"
#include "platform/platform_registry.h"
#include "platform/window_facility.h"
#include "screens/connection/connection_screen.h"
#include "screens/home/home_screen.h"
#include "screens/login/login_screen.h"
#include "screens/onboarding/onboarding_screen.h"
#include "screens/locations/locations_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/splash_screen.h"
#include "services/tunnel/simulated_core.h"
#include "state/app_graph.h"
#include "state/app_log.h"
#include "state/first_frame.h"

#include <QLoggingCategory>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcStartup, "veltvpn.startup")

namespace veltvpn {

namespace {

// A stand-in core carries no traffic, and the demo's network is no internet: the window must pass off
// neither as the real thing.
QString windowTitle() {
    if (simulatedCore()) return QStringLiteral("VeltVPN — simulated tunnel (demo)");
    if (inDemoNetwork()) return QStringLiteral("VeltVPN — real core, test network (demo)");
    return QStringLiteral("VeltVPN");
}

}  // namespace

ScreenMakers appScreens() {
    ScreenMakers makers;
    makers.onboarding = [](AppGraph& graph) -> QWidget* { return new OnboardingScreen(graph); };
    makers.login = [](AppGraph& graph) -> QWidget* { return new LoginScreen(graph); };
    makers.home = [](AppGraph& graph) -> QWidget* { return new HomeScreen(graph); };
    makers.locations = [](AppGraph& graph) -> QWidget* { return new LocationsScreen(graph); };
    makers.settings = [](AppGraph& graph) -> QWidget* { return new SettingsScreen(graph); };
    makers.connection = [](AppGraph& graph) -> QWidget* { return new ConnectionScreen(graph); };
    return makers;
}

void registerLibraryServices(PlatformRegistry& registry) {
    const std::vector<std::pair<QString, std::function<void()>>> registrations{
        {QStringLiteral("path_lookup"),
         [&registry] {
             if (!registry.has<PathLookup>())
                 registry.registerService<PathLookup>(QStringLiteral("path_lookup"), std::make_shared<DefaultPathLookup>());
         }},
    };
    for (const auto& [name, registration] : registrations) {
        try {
            registration();
        } catch (const std::exception& e) {
            qCWarning(lcStartup).noquote() << "registering" << name << "failed:" << e.what()
                                           << "- the application may not work as expected";
        } catch (...) {
            qCWarning(lcStartup).noquote() << "registering" << name
                                           << "failed - the application may not work as expected";
        }
    }
}

AppRuntime startApp(PlatformRegistry& registry, StartOptions options) {
    // The library's own side of the platform services.
    registerLibraryServices(registry);
    // The toolkit is bound by the host's QApplication.
    // The window facility.
    auto window = registry.find<WindowFacility>();
    if (window) window->ensureInitialized();
    // Apply the window options; show and focus once they are in, without waiting for that (a hidden
    // start leaves the window to the tray).
    if (window) {
        std::weak_ptr<WindowFacility> weakWindow = window;
        const WindowOptions mainWindowOptions{QSize(440, 820), QSize(360, 640), true, windowTitle()};
        window->waitUntilReadyToShow(mainWindowOptions, [weakWindow, hidden = options.hidden] {
            if (hidden) return;
            if (auto w = weakWindow.lock()) {
                w->show();
                w->focus();
            }
        });
    }
    // The root inside the state graph.
    AppRuntime runtime;
    runtime.graph = std::make_unique<AppGraph>(registry);
    // Diagnostics reports need the log from the start on.
    runtime.graph->read(appLogProvider);
    AppGraph& graph = *runtime.graph;
    // The first frame comes first: the tray, the keychain and the services behind them wait for it. A
    // start to the tray draws nothing, so nothing waits there.
    const bool frameFirst = window && !options.hidden;
    if (frameFirst) graph.read(firstFrameProvider).set(false);
    auto* root = new VeltVpnApp(graph, [&graph] { return new SplashScreen(graph); });
    // The splash leaves after its pause, so the makers are in place before anyone asks.
    root->setScreens(appScreens());
    root->setWindowTitle(windowTitle());
    runtime.root = root;
    if (window) window->setContent(root);
    if (frameFirst) new FirstFrameWatch(root, graph);
    return runtime;
}

void AppRuntime::shutdown() {
    delete root.data();
    graph.reset();
}

}  // namespace veltvpn
