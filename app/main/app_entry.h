#pragma once

#include "screens/screen_factory.h"

#include <QPointer>

#include <memory>

namespace veltvpn {

class AppGraph;
class PlatformRegistry;
class VeltVpnApp;

// What the library keeps running: the state graph and the root view in the main window.
struct AppRuntime {
    std::unique_ptr<AppGraph> graph;
    QPointer<VeltVpnApp> root;

    // Views first, then the graph in reverse order of construction (the engine's disposal ends the core).
    void shutdown();
};

// The makers of every screen a screen leads to (introduction, sign-in, home, locations, settings).
ScreenMakers appScreens();

struct StartOptions {
    // Started to the tray (at login, or by the command line): the window stays hidden until asked for.
    bool hidden = false;
};

// The library's entry: registers its own platform services, prepares the window, runs the root.
AppRuntime startApp(PlatformRegistry& registry, StartOptions options = {});

// Step 1 alone: each registration runs by itself; a failing one is logged and the next still runs.
void registerLibraryServices(PlatformRegistry& registry);

}  // namespace veltvpn
