#include "state/app_providers.h"

#include "platform/app_info.h"
#include "platform/keychain.h"
#include "platform/platform_registry.h"

namespace veltvpn {

const Provider<Timers> timersProvider{"timersProvider", [](GraphHandle&) { return std::make_unique<QtTimers>(); }};

const Provider<Clock> clockProvider{"clockProvider", [](GraphHandle&) { return std::make_unique<SystemClock>(); }};

const Provider<LocaleChoice> localeProvider{
    "localeProvider", [](GraphHandle&) { return std::make_unique<LocaleChoice>(std::nullopt); }};

const Provider<ThemeModeValue> themeModeProvider{
    "themeModeProvider", [](GraphHandle&) { return std::make_unique<ThemeModeValue>(ThemeMode::dark); }};

namespace {
QCoro::Task<QString> computeAppVersion(GraphHandle& graph) {
    auto info = graph.graph().platform().find<AppInfo>();
    if (!info) throw UserError(QStringLiteral("Application version information is not available"));
    co_return info->version() + QStringLiteral(" (") + info->buildNumber() + QStringLiteral(")");
}
}  // namespace

const AsyncProvider<QString> appVersionProvider{"appVersionProvider", false, computeAppVersion};

const Provider<SecureStorageService> secureStorageProvider{
    "secureStorageProvider",
    [](GraphHandle& graph) { return std::make_unique<SecureStorageService>(graph.graph().platform().find<Keychain>()); }};

}  // namespace veltvpn
