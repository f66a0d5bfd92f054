#pragma once

#include "services/secure_storage_service.h"
#include "services/timers.h"
#include "state/app_graph.h"
#include "state/state_holder.h"
#include "theme/theme_mode.h"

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

}  // namespace veltvpn
