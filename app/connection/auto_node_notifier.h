#pragma once

#include "base/run_guard.h"
#include "base/state_holder.h"
#include "base/timers.h"
#include "models/config_result.h"
#include "models/server_location.h"
#include "models/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

#include <optional>

namespace veltvpn {

class ClashApiService;
using SelectedLocation = SettableValue<std::optional<ServerLocation>>;

// The location of the node that carries the traffic now, as the core reports it every 2 s while
// connected and someone looks (`watched`: the window is on screen); nothing when not connected. A
// window hidden in the tray costs no polling: it is asked afresh the moment it shows again.
class AutoNodeNotifier : public StateHolder<std::optional<ServerLocation>> {
public:
    // The locations of the stored profile, for when no screen holds one.
    using StoredLocations = std::function<QCoro::Task<QList<ServerLocation>>()>;

    AutoNodeNotifier(Timers& timers, ClashApiService& clash, StateHolder<VpnStatus>& connection,
                     SelectedLocation& selectedLocation, ProfileAtHand profile, StateHolder<bool>& watched,
                     StoredLocations stored = {});
    ~AutoNodeNotifier() override;
    void dispose();
    // Asks the core now, watched or not (a question from the command line).
    QCoro::Task<> pollNow();

private:
    void _restart();
    QCoro::Task<> _poll();

    Timers& _timers;
    ClashApiService& _clash;
    StateHolder<VpnStatus>& _connection;
    ProfileAtHand _profile;
    StoredLocations _stored;
    // Read once per connection when no profile is at hand.
    std::optional<QList<ServerLocation>> _storedLocations;
    Registration _pollTimer;
    Registration _stageSub;
    Registration _locationSub;
    Registration _watchedSub;
    StateHolder<bool>& _watched;
    // One run per restart of the polling; disposal ends them all.
    Lifetime _lifetime;
};

// The location of `tag` in `locations`, or one named after the tag with the globe flag.
ServerLocation resolveLocation(const QString& tag, const QList<ServerLocation>& locations);

}  // namespace veltvpn
