#pragma once

#include "base/run_guard.h"
#include "services/firewall/kill_switch.h"
#include "base/state_holder.h"

#include <QString>

#include <optional>

namespace veltvpn {

// What the home screen shows about a block left in place by an earlier run.
struct LeftoverBlockState {
    bool blocked = false;  // the program's block stands although no connection of this run made it
    bool lifting = false;
    std::optional<QString> error = std::nullopt;  // of the last lift that failed

    bool operator==(const LeftoverBlockState&) const = default;
};

// Asks once, at start, whether the kill switch's block is in place: the user is offline because of it, so
// it is shown rather than silently removed or kept, and lifted only on the user's word.
class LeftoverBlock final : public StateHolder<LeftoverBlockState> {
public:
    // Starts the check at once; the kill switch must outlive this.
    explicit LeftoverBlock(KillSwitch& killSwitch);

    // Removes the block; the state tells how it went.
    QCoro::Task<> lift();
    // The connection has taken the block over as its own (the user connected with the kill switch on, or
    // lifted it by turning the switch off): it is no leftover any more.
    void adopt();
    // The block stands with no connection needing it (the connection failed, or lifting it did: `error`).
    void standsAlone(const QString& error);

private:
    QCoro::Task<> _check();

    KillSwitch& _killSwitch;
    Lifetime _runs;
};

}  // namespace veltvpn
