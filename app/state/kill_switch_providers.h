#pragma once

#include "services/firewall/kill_switch.h"
#include "state/app_graph.h"
#include "state/leftover_block.h"

namespace veltvpn {

// The firewall block of the running platform (nftables on Linux, pf on macOS); tests override it.
extern const Provider<KillSwitch> killSwitchProvider;
// A block left by an earlier run, looked for when first read.
extern const Provider<LeftoverBlock> leftoverBlockProvider;

}  // namespace veltvpn
