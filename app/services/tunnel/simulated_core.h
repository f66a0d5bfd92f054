#pragma once

#include <QString>

#include <optional>

namespace veltvpn {

// The stand-in core a development build runs in place of sing-box when the environment variable
// VELTVPN_SIMULATED_CORE names one (the demo does); nothing in release builds. The tunnel is then
// only simulated, and the window says so.
std::optional<QString> simulatedCore();

// True when a development build runs in the demo's test network (VELTVPN_DEMO_NETWORK set): the core is
// the real one, but the internet it reaches is made of the demo's own namespaces; the window says so.
bool inDemoNetwork();

}  // namespace veltvpn
