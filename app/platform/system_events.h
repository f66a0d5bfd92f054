#pragma once

#include "base/registration.h"

#include <functional>

namespace veltvpn {

// Moments after which a tunnel that looked fine may be broken: the system woke from sleep, or the
// network changed (reachability or transport). A platform without the means reports nothing.
class SystemEvents {
public:
    virtual ~SystemEvents() = default;
    virtual Registration onWake(std::function<void()> action) = 0;
    virtual Registration onNetworkChange(std::function<void()> action) = 0;
};

}  // namespace veltvpn
