#pragma once

#include "base/clock.h"
#include "models/vpn_status.h"

namespace veltvpn {

// What a repair attempt does.
enum class RepairAction {
    repick,         // point the selector group again, then verify
    fullReconnect,  // restart the core with a fresh profile
};

// The wait before repair attempt `attempt` (counted from 1): 2 s per attempt, 2 s to 15 s.
Millis repairDelay(int attempt);
RepairAction repairAction(int attempt);

// What the controller does with a status the engine emitted.
enum class EngineStatusAction {
    verify,      // publish it as connecting and verify the tunnel
    ignore,      // a verification runs already, or the tunnel is verified
    republish,   // abandon verification and monitoring, publish it as it is
};

EngineStatusAction engineStatusAction(VpnStage engineStage, VpnStage publishedStage, bool verifying);

}  // namespace veltvpn
