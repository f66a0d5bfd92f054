#include "register_platform_services.h"

#include "main_window.h"
#include "build_constants.h"
#include "platform/keychain_system.h"
#include "platform/platform_registry.h"
#include "platform/preferences_file.h"
#include "qt_app_info.h"
#include "qt_screen_info.h"
#include "qt_window_facility.h"

namespace veltvpn::host {

void RegisterGeneratedPlugins(PlatformRegistry& registry, MainWindow* window) {
    auto screens = std::make_shared<QtScreenInfo>();
    // 1. deep-link receiver
    // 2. keychain
    registry.registerService<Keychain>(QStringLiteral("keychain"),
                                       std::make_shared<SystemKeychain>(QString::fromUtf8(build::keychainService)));
    // 3. application version information
    registry.registerService<AppInfo>(QStringLiteral("app_info"), std::make_shared<QtAppInfo>());
    // 4. screen information
    registry.registerService<ScreenInfo>(QStringLiteral("screen_info"), screens);
    // 5. preferences
    registry.registerService<Preferences>(QStringLiteral("preferences"),
                                          std::make_shared<FilePreferences>(FilePreferences::defaultPath()));
    // 6. tray
    // 7. URL opener
    // 8. window control
    registry.registerService<WindowFacility>(QStringLiteral("window"),
                                             std::make_shared<QtWindowFacility>(window, screens));
}

}  // namespace veltvpn::host
