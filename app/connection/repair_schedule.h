#pragma once

#include "base/clock.h"

namespace veltvpn {

// What a repair attempt does.
enum class RepairAction {
    repick,         // point the selector group again, then verify
    fullReconnect,  // restart the core with a fresh profile
};

// The wait before repair attempt `attempt` (counted from 1): 2 s per attempt, 2 s to 15 s.
Millis repairDelay(int attempt);
RepairAction repairAction(int attempt);

}  // namespace veltvpn
