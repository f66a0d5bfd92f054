/*
 * Registers the platform kill switch and the leftover-block check, which borrows that same switch
 * from the graph.
 */
#include "state/kill_switch_providers.h"

#include "services/firewall/helper_kill_switch.h"

namespace veltvpn {

const Provider<KillSwitch> killSwitchProvider{"killSwitchProvider",
                                              [](GraphHandle&) { return createKillSwitch(); }};

const Provider<LeftoverBlock> leftoverBlockProvider{"leftoverBlockProvider", [](GraphHandle& graph) {
    return std::make_unique<LeftoverBlock>(graph.graph().read(killSwitchProvider));
}};

}  // namespace veltvpn
