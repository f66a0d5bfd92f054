#pragma once

#include "base/run_guard.h"
#include "base/timers.h"
#include "services/firewall/kill_switch.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace veltvpn::test {

// Plays the firewall on virtual time: each call takes `delay`, then engages or lifts (or fails with the
// text it was told). Records every call in order.
class FakeKillSwitch final : public KillSwitch {
public:
    explicit FakeKillSwitch(Timers& timers) : _timers(timers) {}

    QCoro::Task<std::optional<QString>> engage(std::string coreConfig, KillSwitchOptions options) override;
    QCoro::Task<std::optional<QString>> lift() override;
    QCoro::Task<bool> isEngaged() override;

    struct Call {
        enum class Kind { engage, lift } kind;
        std::string coreConfig;      // of an engage
        KillSwitchOptions options;   // of an engage
    };
    std::vector<Call> calls;  // in the order they began
    bool engaged = false;     // set when a call completes; a test may plant a leftover block
    Millis delay{0};
    std::optional<Millis> liftDelay;  // lifts take this long instead, when set
    std::optional<QString> failEngageWith;
    std::optional<QString> failLiftWith;

private:
    Timers& _timers;
    Lifetime _lifetime;
};

}  // namespace veltvpn::test
