#pragma once

#include "base/run_guard.h"
#include "base/state_holder.h"
#include "base/timers.h"
#include "models/config_result.h"
#include "models/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace veltvpn {

class ClashApiService;
struct NodeEndpoint;

// Latency per location tag in whole milliseconds, −1 when the measurement failed; a tag not yet
// measured in the current batch is absent. Through the core while connected, by a TCP connect to
// the node's server otherwise.
class NodePings : public StateHolder<QMap<QString, int>> {
public:
    NodePings(Timers& timers, ClashApiService& clash, StateHolder<VpnStatus>& connection, ProfileAtHand profile);
    ~NodePings() override;

    // Measures every tag at once; a newer batch empties the map and drops this one's late results.
    QCoro::Task<> pingAll(QStringList tags);

    static constexpr int failed = -1;
    // Starting a socket or a request costs about 0.1 ms of the event loop: 20 starts per slice.
    static constexpr std::size_t startsPerSlice = 20;
    static constexpr Millis sliceInterval{1};

private:
    QMap<QString, NodeEndpoint> _endpoints() const;
    // Port 0: no endpoint is known, the measurement fails without touching the network.
    QCoro::Task<> _measure(QString tag, RunToken batch, bool connected, QString server, quint16 port);

    Timers& _timers;
    ClashApiService& _clash;
    StateHolder<VpnStatus>& _connection;
    ProfileAtHand _profile;
    // A run per batch: a newer batch, or the end of the owner, outdates an older one's measurements.
    Lifetime _batches;
};

}  // namespace veltvpn
