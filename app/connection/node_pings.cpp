#include "connection/node_pings.h"

#include "connection/clash_api_service.h"
#include "connection/profile_outbounds.h"
#include "services/tunnel/platform_io.h"

#include <vector>

namespace veltvpn {

NodePings::NodePings(Timers& timers, ClashApiService& clash, StateHolder<VpnStatus>& connection, ProfileAtHand profile)
    : StateHolder<QMap<QString, int>>({}),
      _timers(timers),
      _clash(clash),
      _connection(connection),
      _profile(std::move(profile)) {}

NodePings::~NodePings() { _batches.end(); }

QCoro::Task<> NodePings::pingAll(QStringList tags) {
    // A new batch, starting empty.
    const RunToken batch = _batches.newRun();
    setState({});

    // Through the core while connected (decided once for the batch), else straight to the servers.
    const bool connected = _connection.state().stage() == VpnStage::connected;
    const QMap<QString, NodeEndpoint> endpoints = connected ? QMap<QString, NodeEndpoint>{} : _endpoints();

    // Every measurement at once, started in slices so that 500 of them never block a frame; each
    // publishes as it finishes.
    std::vector<QCoro::Task<>> measurements;
    measurements.reserve(static_cast<std::size_t>(tags.size()));
    for (const QString& tag : tags) {
        if (!measurements.empty() && measurements.size() % startsPerSlice == 0) {
            co_await _timers.sleep(sliceInterval);
            if (batch.stale()) break;
        }
        const auto endpoint = endpoints.constFind(tag);
        const bool known = endpoint != endpoints.constEnd();
        measurements.push_back(
            _measure(tag, batch, connected, known ? endpoint->server : QString(), known ? endpoint->port : quint16(0)));
    }
    for (auto& measurement : measurements) {
        co_await std::move(measurement);
        if (batch.ownerGone()) co_return;
    }
}

QCoro::Task<> NodePings::_measure(QString tag, RunToken batch, bool connected, QString server, quint16 port) {
    std::optional<int> result;
    if (connected) {
        // A replaced batch gives up its turn at the core before it is sent.
        ClashApiService& clash = _clash;
        result = co_await clash.nodeDelay(tag, batch);
    } else if (port != 0) {
        result = co_await tcpPing(server, port, _timers);
    }
    // Only the latest batch publishes, a fresh map per result.
    if (batch.stale()) co_return;
    QMap<QString, int> next = state();
    next.insert(tag, result.value_or(failed));
    setState(std::move(next));
}

QMap<QString, NodeEndpoint> NodePings::_endpoints() const {
    // The profile at hand only: never a fetch.
    const std::optional<ConfigResult> profile = _profile();
    if (!profile) return {};
    return nodeEndpoints(profile->config);
}

}  // namespace veltvpn
