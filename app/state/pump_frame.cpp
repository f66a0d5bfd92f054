#include "state/pump_frame.h"

#include <utility>

namespace veltvpn {

namespace {
std::function<void()>& framePump() {
    static std::function<void()> pump;
    return pump;
}
}  // namespace

void pumpFrame() {
    try {
        if (auto& pump = framePump()) pump();
    } catch (...) {
        // Drawing is best effort; the caller's state is already published.
    }
}

void setFramePump(std::function<void()> pump) { framePump() = std::move(pump); }

}  // namespace veltvpn
