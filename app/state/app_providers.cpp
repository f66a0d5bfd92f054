/*
 * Defines every provider the application reads. Each builder reads what it needs through the
 * graph, so the first read of a provider builds its dependencies first, and teardown in reverse
 * build order disposes dependants before what they use. Time, storage and platform services come
 * from the platform registry or from the timer and clock entries, so overriding those entries
 * reaches every consumer. Builders that own background work register a dispose action, and state
 * holders that background work changes ask for a frame on each change. The profile is an
 * auto-disposed async value that reads the stored token first, then fetches with it.
 */
#include "state/app_providers.h"

#include "connection/clash_traffic_feed.h"
#include "platform/app_info.h"
#include "platform/keychain.h"
#include "platform/platform_registry.h"
#include "platform/preferences.h"
#include "platform/system_events.h"
#include "services/tunnel/platform_io.h"
#include "state/kill_switch_providers.h"
#include "state/pump_frame.h"
#include "services/backend/qt_http_transport.h"

namespace veltvpn {

// The real time sources; the providers below take timers and the clock through these two entries
// rather than creating their own.
const Provider<Timers> timersProvider{"timersProvider", [](GraphHandle&) { return std::make_unique<QtTimers>(); }};

const Provider<Clock> clockProvider{"clockProvider", [](GraphHandle&) { return std::make_unique<SystemClock>(); }};

const Provider<LocaleChoice> localeProvider{
    "localeProvider", [](GraphHandle&) { return std::make_unique<LocaleChoice>(std::nullopt); }};

const Provider<ThemeModeValue> themeModeProvider{
    "themeModeProvider", [](GraphHandle&) { return std::make_unique<ThemeModeValue>(ThemeMode::dark); }};

namespace {
// Throws UserError when the registry holds no AppInfo. The provider is not auto-disposed, so that
// failure stays as the entry's error until a refresh. Example: version "1.4.2" and build "17" give
// "1.4.2 (17)".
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

const Provider<ApiClient> apiClientProvider{"apiClientProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    // The client gets a factory that yields a new QtHttpTransport on each call, not one transport
    // made here.
    return std::make_unique<ApiClient>([] { return std::make_unique<QtHttpTransport>(); },
                                       graph.platform().find<Preferences>(), graph.read(timersProvider),
                                       graph.read(clockProvider));
}};

const Provider<AuthService> authServiceProvider{"authServiceProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    return std::make_unique<AuthService>(graph.read(apiClientProvider), graph.read(secureStorageProvider));
}};

const Provider<AuthNotifier> authProvider{"authProvider", [](GraphHandle& handle) {
    return std::make_unique<AuthNotifier>(handle.graph().read(authServiceProvider));
}};

const Provider<ConfigService> configServiceProvider{"configServiceProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    return std::make_unique<ConfigService>(graph.read(apiClientProvider), graph.read(secureStorageProvider),
                                           graph.read(clockProvider));
}};

namespace {

QCoro::Task<ConfigResult> computeConfig(GraphHandle& handle) {
    // Everything is taken from the graph before the first await: the entry may be gone when it resumes.
    AuthService& auth = handle.graph().read(authServiceProvider);
    ConfigService& service = handle.graph().read(configServiceProvider);
    // Taken before the token read, so that a config service torn down during that wait is caught
    // afterwards.
    const RunToken serviceRun = service.lifetime();

    const std::optional<QString> token = co_await auth.currentToken();
    // A missing or empty token fails the profile with ConfigException before any fetch is made.
    if (!token || token->isEmpty()) throw ConfigException(QStringLiteral("Не авторизован"));
    // The service ended while the token was read, so the fetch is abandoned with RunAbandoned
    // instead of running on it.
    if (serviceRun.stale()) throw RunAbandoned();
    co_return co_await service.fetchConfig(*token);
}

QCoro::Task<QList<ServerLocation>> computeCachedLocations(GraphHandle& handle) {
    // The service is read before the await starts, since the handle may be gone when it resumes.
    co_return co_await handle.graph().read(configServiceProvider).cachedLocations();
}

}  // namespace

// Auto-disposed: the entry lives only while an AsyncWatch holds it. A plain read of it unwatched
// throws, so callers watch it or go through refresh, which holds it for the duration.
const AsyncProvider<ConfigResult> configProvider{"configProvider", true, computeConfig};

const AsyncProvider<QList<ServerLocation>> cachedLocationsProvider{"cachedLocationsProvider", true,
                                                                   computeCachedLocations};

const Provider<AnnouncementService> announcementServiceProvider{"announcementServiceProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    return std::make_unique<AnnouncementService>(graph.read(apiClientProvider), graph.read(authServiceProvider),
                                                 graph.platform().find<Preferences>());
}};

const Provider<SettingsService> settingsServiceProvider{
    "settingsServiceProvider",
    [](GraphHandle& graph) { return std::make_unique<SettingsService>(graph.graph().platform().find<Preferences>()); }};

const Provider<SettingsNotifier> settingsProvider{
    "settingsProvider",
    [](GraphHandle& graph) { return std::make_unique<SettingsNotifier>(graph.graph().read(settingsServiceProvider)); }};

const Provider<VpnEngine> vpnEngineProvider{"vpnEngineProvider", [](GraphHandle& graph) {
    // The graph's timers, so that a virtual clock drives the engine's waits in tests too.
    auto engine = std::make_unique<VpnEngine>(createPlatformDelegate(&graph.graph().read(timersProvider)));
    // The raw pointer stays valid here: disposal runs the disposers before it resets the entry's
    // object, so the engine still exists when dispose ends the core.
    graph.onDispose([raw = engine.get()] { raw->dispose(); });
    return engine;
}};

const Provider<ClashApiService> clashApiServiceProvider{
    "clashApiServiceProvider", [](GraphHandle& graph) {
        VpnEngine& engine = graph.graph().read(vpnEngineProvider);
        // The secret is asked for on each call, not copied now, so each use sees the secret of the
        // core running at that moment. The engine was built first, so it is torn down after this
        // service.
        return std::make_unique<ClashApiService>([&engine] { return engine.controlSecret(); });
    }};

const Provider<SelectedLocation> selectedLocationProvider{
    "selectedLocationProvider", [](GraphHandle&) { return std::make_unique<SelectedLocation>(std::nullopt); }};

namespace {

// A window hidden in the tray still shows the tray and the next frame: every change that background
// work publishes asks for one. Kept until the graph is torn down.
template <class T>
void pumpFramesOn(GraphHandle& handle, StateHolder<T>& holder) {
    // Shared so that the copyable dispose action can cancel the registration. Cancelling at
    // disposal stops the pumps before the holder itself is reset.
    auto pumps = std::make_shared<Registration>(holder.listen([](const T&, const T&) { pumpFrame(); }));
    handle.onDispose([pumps] { pumps->cancel(); });
}

}  // namespace

ProfileAtHand profileAtHand(AppGraph& graph) {
    // Captures the graph by reference. lastValueOrNothing never builds, so it yields nothing while
    // no one holds configProvider, and it yields the previous profile while a refresh loads.
    return [&graph] { return graph.lastValueOrNothing(configProvider); };
}

const Provider<VpnController> vpnControllerProvider{"vpnControllerProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    // freshProfile goes through refresh, which holds the auto-disposed profile while it loads, so
    // the controller can get a profile even when no screen watches it.
    auto controller = std::make_unique<VpnController>(VpnControllerDeps{
        .engine = graph.read(vpnEngineProvider),
        .authService = graph.read(authServiceProvider),
        .settingsService = graph.read(settingsServiceProvider),
        .settings = graph.read(settingsProvider),
        .selectedLocation = graph.read(selectedLocationProvider),
        .api = graph.read(apiClientProvider),
        .clash = graph.read(clashApiServiceProvider),
        .timers = graph.read(timersProvider),
        .clock = graph.read(clockProvider),
        .freshProfile = [&graph] { return graph.refresh(configProvider); },
        .preferences = graph.platform().find<Preferences>(),
        .events = graph.platform().find<SystemEvents>().get(),
        .killSwitch = &graph.read(killSwitchProvider),
        // The home screen shows a block that stands with nothing needing it.
        .killSwitchBlock =
            [&graph](std::optional<QString> standsAlone) {
                // Read when the controller calls, not at build, so the leftover block entry is
                // built only on first use.
                LeftoverBlock& block = graph.read(leftoverBlockProvider);
                // With text, the block is marked as standing alone with that text; without it, the
                // block is adopted.
                if (standsAlone) {
                    block.standsAlone(*standsAlone);
                } else {
                    block.adopt();
                }
            },
    });
    // Disposers run in registration order, so the controller is disposed before its frame pump is
    // cancelled.
    handle.onDispose([raw = controller.get()] { raw->dispose(); });
    pumpFramesOn<VpnStatus>(handle, *controller);
    return controller;
}};

const Provider<WindowShown> windowShownProvider{"windowShownProvider",
                                                [](GraphHandle&) { return std::make_unique<WindowShown>(true); }};

const Provider<AutoNodeNotifier> autoNodeProvider{"autoNodeProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    // The last argument reads the config service on each call, so the cached locations are fetched
    // anew every time instead of once at build.
    auto notifier = std::make_unique<AutoNodeNotifier>(
        graph.read(timersProvider), graph.read(clashApiServiceProvider), graph.read(vpnControllerProvider),
        graph.read(selectedLocationProvider), profileAtHand(graph), graph.read(windowShownProvider),
        [&graph] { return graph.read(configServiceProvider).cachedLocations(); });
    handle.onDispose([raw = notifier.get()] { raw->dispose(); });
    pumpFramesOn<std::optional<ServerLocation>>(handle, *notifier);
    return notifier;
}};

const Provider<NodePings> nodePingsProvider{"nodePingsProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    // No dispose action is registered here; at teardown only the frame pump is cancelled before
    // the pings object is reset.
    auto pings = std::make_unique<NodePings>(graph.read(timersProvider), graph.read(clashApiServiceProvider),
                                             graph.read(vpnControllerProvider), profileAtHand(graph));
    pumpFramesOn<QMap<QString, int>>(handle, *pings);
    return pings;
}};

// The builder returns the TrafficFeed interface, so an override may supply any feed. The default
// reads figures through the control API service.
const Provider<TrafficFeed> trafficFeedProvider{"trafficFeedProvider", [](GraphHandle& handle) -> std::unique_ptr<TrafficFeed> {
    return std::make_unique<ClashTrafficFeed>(handle.graph().read(clashApiServiceProvider));
}};

const Provider<TrafficMonitor> trafficMonitorProvider{"trafficMonitorProvider", [](GraphHandle& handle) {
    AppGraph& graph = handle.graph();
    // The monitor reads the engine's run generation through this lambda on each call. A changed
    // number means a start, stop or reload happened since the last read.
    VpnEngine& engine = graph.read(vpnEngineProvider);
    auto monitor = std::make_unique<TrafficMonitor>(graph.read(timersProvider), graph.read(clockProvider),
                                                    graph.read(trafficFeedProvider), graph.read(vpnControllerProvider),
                                                    [&engine] { return engine.coreRun(); });
    handle.onDispose([raw = monitor.get()] { raw->dispose(); });
    return monitor;
}};

// Starts empty: no connection check has answered in this run.
const Provider<LastExitCheck> lastExitCheckProvider{
    "lastExitCheckProvider", [](GraphHandle&) { return std::make_unique<LastExitCheck>(std::nullopt); }};

}  // namespace veltvpn
