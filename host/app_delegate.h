#pragma once

namespace veltvpn::host {

// The answers the platform asks of the application.
struct AppDelegate {
    // The tray only hides the window on close; Quit destroys it, and the process ends with it.
    static constexpr bool terminateAfterLastWindowClosed = true;
    static constexpr bool supportsSecureRestorableState = true;
};

}  // namespace veltvpn::host
