#pragma once

#include "models/vpn_status.h"

#include <QString>

namespace veltvpn {

// Where the connection stands. The controller is in exactly one phase; entering one ends what the
// previous one held (its timer, its runs), and the published stage follows from it alone.
enum class Phase {
    idle,        // no tunnel wanted
    preparing,   // token, profile, permission and settings before the core starts
    starting,    // the engine starts or restarts the core
    switching,   // the running core is pointed at another location
    verifying,   // the core runs; traffic has not been proven yet
    monitoring,  // verified; checked every 20 s
    repairing,   // a repair attempt waits or runs
    halted,      // failed, or the core ended by itself: nothing runs until the user acts
};

struct ConnectionPhase {
    ConnectionPhase(Phase phase = Phase::idle, bool repair = false, QString text = QString())
        : phase(phase), repair(repair), text(std::move(text)) {}

    Phase phase;
    // A step of a repair (a restart or a verification after a re-pick): shown as reconnecting.
    bool repair;
    // Halted: the error shown ("" when the core ended cleanly). Idle: why the tunnel ended when the
    // user did not end it (the free hour ran out), else "".
    QString text;
};

// The stage the user sees in a phase.
VpnStage publishedStage(const ConnectionPhase& phase);

// The published status for a phase: `previous` with the phase's stage and text; the location
// carries over.
VpnStatus statusFor(const ConnectionPhase& phase, const VpnStatus& previous);

// Phases in which a core of ours is meant to be up; a core that ends by itself then halts the connection.
bool expectsRunningCore(Phase phase);

const char* phaseName(Phase phase);

}  // namespace veltvpn
