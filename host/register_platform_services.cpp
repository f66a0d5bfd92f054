#include "register_platform_services.h"

#include "main_window.h"
#include "build_constants.h"
#include "platform/keychain_system.h"
#include "platform/platform_registry.h"
#include "platform/preferences_file.h"
#include "qt_app_info.h"
#include "qt_app_lifecycle.h"
#include "qt_clipboard.h"
#include "qt_deep_link_receiver.h"
#include "qt_url_opener.h"
#include "qt_screen_info.h"
#include "qt_system_events.h"
#include "qt_tray_facility.h"
#include "qt_window_facility.h"

namespace veltvpn::host {

void RegisterGeneratedPlugins(PlatformRegistry& registry, MainWindow* window,
                              std::shared_ptr<QtDeepLinkReceiver> deepLinks) {
    auto screens = std::make_shared<QtScreenInfo>();
    // deep-link receiver
    registry.registerService<DeepLinkReceiver>(QStringLiteral("deep_links"), std::move(deepLinks));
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
    registry.registerService<TrayFacility>(QStringLiteral("tray"), std::make_shared<QtTrayFacility>());
    // URL opener
    registry.registerService<UrlOpener>(QStringLiteral("url_opener"), std::make_shared<QtUrlOpener>());
    // window control
    registry.registerService<WindowFacility>(QStringLiteral("window"),
                                             std::make_shared<QtWindowFacility>(window, screens));
    // wake and network changes
    registry.registerService<SystemEvents>(QStringLiteral("system_events"), std::make_shared<QtSystemEvents>());
    // clipboard and the application's lifecycle
    registry.registerService<Clipboard>(QStringLiteral("clipboard"), std::make_shared<QtClipboard>());
    registry.registerService<AppLifecycle>(QStringLiteral("lifecycle"), std::make_shared<QtAppLifecycle>());
}

}  // namespace veltvpn::host
