#pragma once

#include <memory>

namespace veltvpn {
class PlatformRegistry;
}

namespace veltvpn::host {

class MainWindow;
class QtDeepLinkReceiver;

// Registers every native service with the library's registry, in the fixed order.
void RegisterGeneratedPlugins(PlatformRegistry& registry, MainWindow* window,
                              std::shared_ptr<QtDeepLinkReceiver> deepLinks);

}  // namespace veltvpn::host
