#pragma once

#include "base/recent_log.h"
#include "state/app_graph.h"

namespace veltvpn {

// The last lines the application logged, kept from the moment it is first read (at start-up).
extern const Provider<RecentLog> appLogProvider;

}  // namespace veltvpn
