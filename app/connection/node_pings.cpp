#include "connection/node_pings.h"

#include "connection/clash_api_service.h"
#include "connection/profile_outbounds.h"
#include "connection/vpn_controller.h"
#include "services/tunnel/platform_io.h"
#include "state/app_providers.h"
#include "state/pump_frame.h"

#include <vector>

namespace veltvpn {

NodePings::NodePings(GraphHandle ref)
    : StateHolder<QMap<QString, int>>({}),
      _ref(ref),
      _timers(ref.graph().read(timersProvider)),
      _clash(ref.graph().read(clashApiServiceProvider)),
      _controller(ref.graph().read(vpnControllerProvider)) {}

NodePings::~NodePings() { _lifetime.end(); }

QCoro::Task<> NodePings::pingAll(QStringList tags) {
    const RunToken owner = _lifetime.token();
    // A new batch, starting empty.
    const int batch = ++_batch;
    setState({});

    // Through the core while connected (decided once for the batch), else straight to the servers.
    const bool connected = _controller.state().stage() == VpnStage::connected;
    const QMap<QString, NodeEndpoint> endpoints = connected ? QMap<QString, NodeEndpoint>{} : _endpoints();

    // Every measurement at once, started in slices so that 500 of them never block a frame; each
    // publishes as it finishes.
    std::vector<QCoro::Task<>> measurements;
    measurements.reserve(static_cast<std::size_t>(tags.size()));
    for (const QString& tag : tags) {
        if (!measurements.empty() && measurements.size() % startsPerSlice == 0) {
            co_await _timers.sleep(sliceInterval);
            if (owner.stale() || batch != _batch) break;
        }
        const auto endpoint = endpoints.constFind(tag);
        const bool known = endpoint != endpoints.constEnd();
        measurements.push_back(
            _measure(tag, batch, connected, known ? endpoint->server : QString(), known ? endpoint->port : quint16(0)));
    }
    for (auto& measurement : measurements) {
        co_await std::move(measurement);
        if (owner.stale()) co_return;
    }
}

QCoro::Task<> NodePings::_measure(QString tag, int batch, bool connected, QString server, quint16 port) {
    const RunToken owner = _lifetime.token();
    std::optional<int> result;
    if (connected) {
        ClashApiService& clash = _clash;
        result = co_await clash.nodeDelay(tag);
    } else if (port != 0) {
        result = co_await tcpPing(server, port, _timers);
    }
    // Only the latest batch publishes, a fresh map per result.
    if (owner.stale() || batch != _batch) co_return;
    QMap<QString, int> next = state();
    next.insert(tag, result.value_or(failed));
    setState(std::move(next));
    pumpFrame();
}

QMap<QString, NodeEndpoint> NodePings::_endpoints() const {
    // The profile at hand only: never a fetch.
    const std::optional<ConfigResult> profile = _ref.graph().currentValueOrNothing(configProvider);
    if (!profile) return {};
    return nodeEndpoints(profile->config);
}

}  // namespace veltvpn
