/*
 * Defines the shared initial status, the stage names, and copyWith, which builds each successor
 * from a fresh default so that any field it does not set starts over.
 */
#include "models/vpn_status.h"

namespace veltvpn {

const VpnStatus disconnectedStatus{};

const char* stageName(VpnStage stage) {
    switch (stage) {
    case VpnStage::disconnected: return "disconnected";
    case VpnStage::connecting: return "connecting";
    case VpnStage::connected: return "connected";
    case VpnStage::reconnecting: return "reconnecting";
    case VpnStage::error: return "error";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

VpnStatus VpnStatus::copyWith(VpnStage stage, std::optional<QString> location, std::optional<QString> error) const {
    VpnStatus next;
    next._stage = stage;
    next._location = location ? std::move(location) : _location;
    next._error = std::move(error);
    return next;
}

}  // namespace veltvpn
