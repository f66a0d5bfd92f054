#pragma once

#include "base/registration.h"
#include "base/state_holder.h"
#include "state/app_graph.h"

#include <chrono>
#include <functional>

namespace veltvpn {

// Whether the start's first frame is on screen, or no frame is coming (a start to the tray). Work that
// frame does not show (the tray, the keychain and the services behind them) waits for it. It starts out
// true, so views built on their own (tests, previews) go ahead at once; a start with a window sets it
// back until its frame is drawn.
using FirstFrameOut = SettableValue<bool>;
extern const Provider<FirstFrameOut> firstFrameProvider;

// A window that is never drawn (shown on another desktop, say) holds nothing back for longer than this.
constexpr std::chrono::milliseconds firstFrameWait{500};

// Runs `work` once the first frame is out: at once when it is, else when it comes. Dropping the
// registration drops work that has not run yet.
Registration afterFirstFrame(AppGraph& graph, std::function<void()> work);

}  // namespace veltvpn
