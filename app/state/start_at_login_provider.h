#pragma once

#include "services/desktop/start_at_login.h"
#include "state/app_graph.h"

namespace veltvpn {

// The login entry of this system for the running executable.
extern const Provider<StartAtLogin> startAtLoginProvider;

}  // namespace veltvpn
