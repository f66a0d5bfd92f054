#pragma once

#include "base/run_guard.h"
#include "connection/request_slots.h"
#include "services/firewall/kill_switch.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace veltvpn {

// The connection's hold on the kill switch's firewall block. Engages and lifts run one at a time in the
// order they were asked, so the last word stands: a lift asked while an engage runs comes after it.
class KillSwitchHold {
public:
    // Told whenever the block changes hands: nothing when it is the connection's business (held by a live
    // connection, or gone); a text when it stands with nothing needing it (empty after a failed
    // connection, the error of a lift that failed), so the user is shown why they are offline.
    using Told = std::function<void(std::optional<QString> standsAlone)>;

    // Without a kill switch every call does nothing and succeeds.
    KillSwitchHold(KillSwitch* killSwitch, Told told);
    KillSwitchHold(const KillSwitchHold&) = delete;
    KillSwitchHold& operator=(const KillSwitchHold&) = delete;

    // Puts up (or replaces) the block for the configuration the core starts with. Answers the user's
    // error text, or nothing once the block stands.
    QCoro::Task<std::optional<QString>> engage(std::string coreConfig, KillSwitchOptions options);
    // Takes the block down: `always`, even one this connection did not put up (the switch turned off).
    QCoro::Task<> lift(bool always = false);
    // The connection ended in a failure: the block stays, as it should, but no connection needs it now.
    void keptAfterFailure();
    // An engage was asked since the last lift; its block may stand.
    bool mayHold() const { return _mayHold; }
    // Nothing that resumes later acts.
    void dispose() { _lifetime.end(); }

private:
    KillSwitch* _killSwitch;
    Told _told;
    RequestSlots _turns{1};
    bool _mayHold = false;
    int _asks = 0;
    Lifetime _lifetime;
};

}  // namespace veltvpn
