#pragma once

#include <functional>

namespace veltvpn {

// Asks for the window to be drawn now, visible or hidden in the tray. Call right after publishing
// state from asynchronous work. Never fails towards the caller.
void pumpFrame();

// Installed by the application root; empty before it exists.
void setFramePump(std::function<void()> pump);

}  // namespace veltvpn
