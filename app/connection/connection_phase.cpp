/*
 * Maps the controller's phase to what is published outside it: the stage, the status carrying that
 * stage, whether a core should be running, and a fixed name for each phase.
 */
#include "connection/connection_phase.h"

namespace veltvpn {

VpnStage publishedStage(const ConnectionPhase& phase) {
    switch (phase.phase) {
    case Phase::idle: return VpnStage::disconnected;
    case Phase::preparing:
    case Phase::switching: return VpnStage::connecting;
    case Phase::starting:
    // Example: a restart during a repair is starting with repair set and shows as reconnecting,
    // while a first start shows as connecting.
    case Phase::verifying: return phase.repair ? VpnStage::reconnecting : VpnStage::connecting;
    case Phase::monitoring: return VpnStage::connected;
    case Phase::repairing: return VpnStage::reconnecting;
    // A halt with no text means the core ended cleanly, so it reads as disconnected, not error.
    case Phase::halted: return phase.text.isEmpty() ? VpnStage::disconnected : VpnStage::error;
    }
    return VpnStage::disconnected;
}

VpnStatus statusFor(const ConnectionPhase& phase, const VpnStatus& previous) {
    const VpnStage stage = publishedStage(phase);
    // Text is published only in the halted and idle phases; every other phase leaves it out.
    const bool withText = !phase.text.isEmpty() && (phase.phase == Phase::halted || phase.phase == Phase::idle);
    return previous.copyWith(stage, std::nullopt, withText ? std::optional<QString>(phase.text) : std::nullopt);
}

bool expectsRunningCore(Phase phase) {
    return phase == Phase::switching || phase == Phase::verifying || phase == Phase::monitoring ||
           phase == Phase::repairing;
}

const char* phaseName(Phase phase) {
    switch (phase) {
    case Phase::idle: return "idle";
    case Phase::preparing: return "preparing";
    case Phase::starting: return "starting";
    case Phase::switching: return "switching";
    case Phase::verifying: return "verifying";
    case Phase::monitoring: return "monitoring";
    case Phase::repairing: return "repairing";
    case Phase::halted: return "halted";
    }
    // Only for a value outside the enum.
    return "?";
}

}  // namespace veltvpn
