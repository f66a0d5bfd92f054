/*
 * Registers the host's platform services, each under its interface type and a fixed name:
 * keychain, app info, screen info, preferences, URL opener, window control and system events. One
 * QtScreenInfo instance is both the screen service and the window facility's screens. The window
 * pointer is passed on to the window facility and is not owned here.
 */
#include "register_platform_services.h"

#include "main_window.h"
#include "build_constants.h"
#include "platform/keychain_system.h"
#include "platform/platform_registry.h"
#include "platform/preferences_file.h"
#include "qt_app_info.h"
#include "qt_screen_info.h"
#include "qt_system_events.h"
#include "qt_url_opener.h"
#include "qt_window_facility.h"

namespace veltvpn::host {

// The screens object is created before the registrations because two of them share it.
void RegisterGeneratedPlugins(PlatformRegistry& registry, MainWindow* window) {
    auto screens = std::make_shared<QtScreenInfo>();
    // deep-link receiver
    // keychain
    registry.registerService<Keychain>(QStringLiteral("keychain"),
                                       std::make_shared<SystemKeychain>(QString::fromUtf8(build::keychainService)));
    // application version information
    registry.registerService<AppInfo>(QStringLiteral("app_info"), std::make_shared<QtAppInfo>());
    // screen information
    registry.registerService<ScreenInfo>(QStringLiteral("screen_info"), screens);
    // preferences
    registry.registerService<Preferences>(QStringLiteral("preferences"),
                                          std::make_shared<FilePreferences>(FilePreferences::defaultPath()));
    // tray
    // URL opener
    registry.registerService<UrlOpener>(QStringLiteral("url_opener"), std::make_shared<QtUrlOpener>());
    // window control
    registry.registerService<WindowFacility>(QStringLiteral("window"),
                                             std::make_shared<QtWindowFacility>(window, screens));
    // wake and network changes
    registry.registerService<SystemEvents>(QStringLiteral("system_events"), std::make_shared<QtSystemEvents>());
}

}  // namespace veltvpn::host
