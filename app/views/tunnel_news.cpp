#include "views/tunnel_news.h"

namespace veltvpn {

TunnelNews TunnelNewsReader::read(const VpnStatus& previous, const VpnStatus& next) {
    const VpnStage from = previous.stage();
    const VpnStage to = next.stage();
    switch (to) {
    case VpnStage::reconnecting:
        // A working tunnel that fails its checks; a repair of a connect still being verified is the
        // continuation of the user's connect.
        if (from == VpnStage::connected) {
            _begin(Outage::afterDrop);
            return TunnelNews::dropped;
        }
        if (_outage == Outage::none) _begin(Outage::afterConnect);
        return TunnelNews::none;
    case VpnStage::connected: {
        // Back after a drop; a connect the user made, or a switch, is no news.
        const bool ours = _ours();
        _end();
        return ours && from == VpnStage::reconnecting ? TunnelNews::back : TunnelNews::none;
    }
    case VpnStage::error: {
        const bool ours = _ours();
        _end();
        if (from == VpnStage::connected) return TunnelNews::ended;
        return ours && from == VpnStage::reconnecting ? TunnelNews::repairFailed : TunnelNews::none;
    }
    case VpnStage::disconnected: {
        // The user's disconnect is plain; the free hour's end carries its text, once.
        _end();
        const bool withText = next.error() && !next.error()->isEmpty();
        const bool sameAsBefore = from == VpnStage::disconnected && previous.error() == next.error();
        return withText && !sameAsBefore ? TunnelNews::freeHourEnded : TunnelNews::none;
    }
    case VpnStage::connecting:
        // The user's connect, location change or refresh: an outage under way is theirs to watch now.
        _end();
        return TunnelNews::none;
    }
    return TunnelNews::none;
}

TunnelNews TunnelNewsReader::repairTakesLong() {
    if (_outage == Outage::none || _toldSlow) return TunnelNews::none;
    _toldSlow = true;
    return TunnelNews::repairIsSlow;
}

void TunnelNewsReader::_begin(Outage outage) {
    _outage = outage;
    _toldSlow = false;
}

void TunnelNewsReader::_end() {
    _outage = Outage::none;
    _toldSlow = false;
}

}  // namespace veltvpn
