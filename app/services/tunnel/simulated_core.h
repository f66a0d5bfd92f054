#pragma once

#include <QString>

#include <optional>

namespace veltvpn {

// The stand-in core a development build runs in place of sing-box when the environment variable
// VELTVPN_SIMULATED_CORE names one (the demo does); nothing in release builds. The tunnel is then
// only simulated, and the window says so.
std::optional<QString> simulatedCore();

}  // namespace veltvpn
