#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <string>

namespace veltvpn {

struct KillSwitchOptions {
    bool allowLocalNetwork = false;
};

// A firewall block held by the kernel, so that it outlives the application and the core.
class KillSwitch {
public:
    virtual ~KillSwitch() = default;
    // Blocks every packet that neither goes through the tunnel nor is the core's own; replaces a block
    // already in place (the profile's endpoints may have changed). `coreConfig`: the configuration as the
    // engine will start it. Answers an error text for the user, or nothing when the block is in place.
    virtual QCoro::Task<std::optional<QString>> engage(std::string coreConfig, KillSwitchOptions options) = 0;
    // Removes the block; answers an error text or nothing.
    virtual QCoro::Task<std::optional<QString>> lift() = 0;
    // Whether the program's block is in place now (a leftover of a crashed run shows here at start).
    virtual QCoro::Task<bool> isEngaged() = 0;
};

}  // namespace veltvpn
