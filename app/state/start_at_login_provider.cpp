/*
 * Registers the provider that builds this system's start-at-login entry when first read.
 */
#include "state/start_at_login_provider.h"

namespace veltvpn {

const Provider<StartAtLogin> startAtLoginProvider{
    "startAtLoginProvider", [](GraphHandle&) { return std::make_unique<StartAtLogin>(StartAtLogin::forThisSystem()); }};

}  // namespace veltvpn
