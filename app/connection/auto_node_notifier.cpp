#include "connection/auto_node_notifier.h"

#include "base/detached_task.h"
#include "connection/clash_api_service.h"
#include "connection/connection_timing.h"

namespace veltvpn {

AutoNodeNotifier::AutoNodeNotifier(Timers& timers, ClashApiService& clash, StateHolder<VpnStatus>& connection,
                                   SelectedLocation& selectedLocation, ProfileAtHand profile,
                                   StateHolder<bool>& watched, StoredLocations stored)
    : StateHolder<std::optional<ServerLocation>>(std::nullopt),
      _timers(timers),
      _clash(clash),
      _connection(connection),
      _profile(std::move(profile)),
      _stored(std::move(stored)),
      _watched(watched) {
    // Poll while connected, and afresh whenever the stage or the chosen location changes.
    _stageSub = _connection.listen([](const VpnStatus& status) { return status.stage() == VpnStage::connected; },
                                   std::function<void(const bool&, const bool&)>([this](const bool&, const bool&) { _restart(); }));
    _locationSub = selectedLocation.listen(
        [this](const std::optional<ServerLocation>&, const std::optional<ServerLocation>&) { _restart(); });
    _watchedSub = _watched.listen([this](const bool&, const bool&) { _restart(); });
    _restart();
}

AutoNodeNotifier::~AutoNodeNotifier() { dispose(); }

void AutoNodeNotifier::dispose() {
    _pollTimer.cancel();
    _stageSub.cancel();
    _locationSub.cancel();
    _watchedSub.cancel();
    _lifetime.end();
}

void AutoNodeNotifier::_restart() {
    // Polls of the previous state answer into nothing: a late one must not bring a node back after
    // a disconnect.
    _pollTimer.cancel();
    _lifetime.supersede();
    if (_connection.state().stage() != VpnStage::connected) {
        _storedLocations.reset();
        setState(std::nullopt);
        return;
    }
    if (!_watched.state()) return;
    startDetached(_poll(), "automatic node poll");
    _pollTimer = _timers.every(timing::autoNodePollPeriod, [this] { startDetached(_poll(), "automatic node poll"); });
}

QCoro::Task<> AutoNodeNotifier::pollNow() {
    if (_connection.state().stage() == VpnStage::connected) co_await _poll();
}

QCoro::Task<> AutoNodeNotifier::_poll() {
    const RunToken owner = _lifetime.current();
    // What the core uses, and the locations of the profile at hand (kept while it reloads, never a fetch).
    ClashApiService& clash = _clash;
    const std::optional<QString> tag = co_await clash.currentNodeTag();
    if (owner.stale()) co_return;
    const std::optional<ConfigResult> profile = _profile();
    QList<ServerLocation> locations = profile ? profile->locations : QList<ServerLocation>{};
    // No screen holds a profile (the window shows settings, or is hidden): the stored one names the node.
    if (!profile && _stored) {
        if (!_storedLocations) {
            StoredLocations stored = _stored;
            QList<ServerLocation> read = co_await stored();
            if (owner.stale()) co_return;
            _storedLocations = std::move(read);
        }
        locations = *_storedLocations;
    }
    // Published only when it changed: a poll every 2 s must not redraw a screen that shows the same node.
    std::optional<ServerLocation> node = tag ? std::optional<ServerLocation>(resolveLocation(*tag, locations)) : std::nullopt;
    if (node != state()) setState(std::move(node));
}

ServerLocation resolveLocation(const QString& tag, const QList<ServerLocation>& locations) {
    for (const ServerLocation& location : locations) {
        if (location.tag == tag) return location;
    }
    return ServerLocation{tag, tag, QString(), QStringLiteral("🌐")};
}

}  // namespace veltvpn
