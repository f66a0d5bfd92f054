#include "connection/repair_schedule.h"

#include "connection/connection_timing.h"

#include <algorithm>

namespace veltvpn {

Millis repairDelay(int attempt) {
    // Computed on a capped attempt number, so a long run of failures cannot overflow.
    const int capped = std::min(attempt, 1000);
    return std::clamp(timing::repairDelayStep * capped, timing::repairDelayMin, timing::repairDelayMax);
}

RepairAction repairAction(int attempt) {
    return attempt % timing::fullReconnectEvery == 0 ? RepairAction::fullReconnect : RepairAction::repick;
}

}  // namespace veltvpn
