#pragma once

#include "connection/auto_node_notifier.h"
#include "connection/clash_api_service.h"
#include "connection/node_pings.h"
#include "connection/traffic_monitor.h"
#include "connection/vpn_controller.h"
#include "models/config_result.h"
#include "services/account/announcement_service.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"
#include "services/account/config_service.h"
#include "services/account/secure_storage_service.h"
#include "services/account/settings_service.h"
#include "base/timers.h"
#include "services/tunnel/vpn_engine.h"
#include "state/app_graph.h"
#include "state/auth_notifier.h"
#include "state/settings_notifier.h"
#include "base/state_holder.h"
#include "theme/theme_mode.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace veltvpn {

// Time seams; tests override both with a virtual clock.
extern const Provider<Timers> timersProvider;
extern const Provider<Clock> clockProvider;

// The chosen interface language code ("en", "ru", "zh"), or nothing to follow the system. Not stored.
using LocaleChoice = SettableValue<std::optional<QString>>;
extern const Provider<LocaleChoice> localeProvider;

// Starts dark at every start; nothing in the application changes it.
using ThemeModeValue = SettableValue<ThemeMode>;
extern const Provider<ThemeModeValue> themeModeProvider;

// "1.4.2 (17)": version and build number, computed once and kept.
extern const AsyncProvider<QString> appVersionProvider;

// The keychain-backed store of the token, the cached profile and the introduction flag.
extern const Provider<SecureStorageService> secureStorageProvider;

// The backend client over Qt networking, the build's origins and the registered preferences store.
extern const Provider<ApiClient> apiClientProvider;
extern const Provider<AuthService> authServiceProvider;
// The sign-in state; building it starts reading the stored token.
extern const Provider<AuthNotifier> authProvider;
extern const Provider<ConfigService> configServiceProvider;
// The current profile while someone watches it; without a token it fails with "Не авторизован".
extern const AsyncProvider<ConfigResult> configProvider;
// The profile last loaded, kept while a refresh loads: what the check, the automatic node and the
// pings read, so that a reload never makes the nodes look unknown.
ProfileAtHand profileAtHand(AppGraph& graph);
// The locations of the cached profile while someone watches them.
extern const AsyncProvider<QList<ServerLocation>> cachedLocationsProvider;
extern const Provider<AnnouncementService> announcementServiceProvider;

// The settings record in the preferences store, and the state holder of the current settings.
extern const Provider<SettingsService> settingsServiceProvider;
extern const Provider<SettingsNotifier> settingsProvider;

// The tunnel engine, kept for the run; discarding the graph disposes it, which ends the core.
extern const Provider<VpnEngine> vpnEngineProvider;

// The running core's control API.
extern const Provider<ClashApiService> clashApiServiceProvider;
// The location the user chose, or nothing for the automatic choice. Not stored: every start is automatic.
extern const Provider<SelectedLocation> selectedLocationProvider;
// The hub that publishes the connection status.
extern const Provider<VpnController> vpnControllerProvider;
// Whether the main window is on screen; the application's root says so. Without a window (tests of
// the graph alone) it counts as shown.
using WindowShown = SettableValue<bool>;
extern const Provider<WindowShown> windowShownProvider;
// The node the core uses now, while connected.
extern const Provider<AutoNodeNotifier> autoNodeProvider;
// Latency per location for the locations screen; results stay until the next batch.
extern const Provider<NodePings> nodePingsProvider;
// The core's traffic figures, and what the tunnel moved in its session while someone watches.
extern const Provider<TrafficFeed> trafficFeedProvider;
extern const Provider<TrafficMonitor> trafficMonitorProvider;
// The last connection check's answer: the address the traffic left from (none: no answer) and when.
struct ExitCheckRecord {
    std::optional<QString> exitIp;
    QDateTime at;
};
using LastExitCheck = SettableValue<std::optional<ExitCheckRecord>>;
extern const Provider<LastExitCheck> lastExitCheckProvider;

}  // namespace veltvpn
