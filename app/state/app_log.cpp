/*
 * Defines the provider that builds one empty RecentLog per graph.
 */
#include "state/app_log.h"

namespace veltvpn {

const Provider<RecentLog> appLogProvider{"appLogProvider", [](GraphHandle&) { return std::make_unique<RecentLog>(); }};

}  // namespace veltvpn
