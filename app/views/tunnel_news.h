#pragma once

#include "models/vpn_status.h"

namespace veltvpn {

// What a change of the published status means to a user who did not cause it.
enum class TunnelNews {
    none,
    dropped,        // a working tunnel failed its checks and the repair began
    ended,          // the core ended under a working tunnel: nothing brings it back
    back,           // the repair brought the tunnel back
    repairFailed,   // the repair ended in an error
    repairIsSlow,   // the repair has not succeeded for a long time
    freeHourEnded,  // the free time ran out
};

// Reads the published statuses one change at a time and keeps the outage between them. The user's own
// actions show in the statuses: a connect, a location change or a refresh publishes `connecting`, a
// disconnect a plain `disconnected` at once. Only the controller publishes `reconnecting`, and the end
// of the free hour is the one `disconnected` that carries a text.
class TunnelNewsReader {
public:
    TunnelNews read(const VpnStatus& previous, const VpnStatus& next);
    // The repair has gone on for long: news once per outage.
    TunnelNews repairTakesLong();
    // Between the start of a repair and its end (or the user's own action).
    bool repairing() const { return _outage != Outage::none; }

private:
    enum class Outage {
        none,
        afterConnect,  // a connect of the user's that could not be verified is being repaired
        afterDrop,     // a working tunnel dropped
    };

    // Whether the user heard of this outage from us: a drop, or a repair that took long.
    bool _ours() const { return _outage == Outage::afterDrop || _toldSlow; }
    void _begin(Outage outage);
    void _end();

    Outage _outage = Outage::none;
    bool _toldSlow = false;
};

}  // namespace veltvpn
