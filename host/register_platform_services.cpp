#include "register_platform_services.h"

#include "main_window.h"
#include "platform/platform_registry.h"
#include "qt_app_info.h"
#include "qt_screen_info.h"
#include "qt_window_facility.h"

namespace veltvpn::host {

void RegisterGeneratedPlugins(PlatformRegistry& registry, MainWindow* window) {
    auto screens = std::make_shared<QtScreenInfo>();
    // 1. deep-link receiver
    // 2. keychain
    // 3. application version information
    registry.registerService<AppInfo>(QStringLiteral("app_info"), std::make_shared<QtAppInfo>());
    // 4. screen information
    registry.registerService<ScreenInfo>(QStringLiteral("screen_info"), screens);
    // 5. preferences
    // 6. tray
    // 7. URL opener
    // 8. window control
    registry.registerService<WindowFacility>(QStringLiteral("window"),
                                             std::make_shared<QtWindowFacility>(window, screens));
}

}  // namespace veltvpn::host
