#pragma once

namespace veltvpn {
class PlatformRegistry;
}

namespace veltvpn::host {

class MainWindow;

// Registers every native service with the library's registry, in the fixed order.
void RegisterGeneratedPlugins(PlatformRegistry& registry, MainWindow* window);

}  // namespace veltvpn::host
