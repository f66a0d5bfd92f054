/*
 * Runs work once the graph's first-frame flag is true; the provider creates that flag already set
 * to true.
 */
#include "state/first_frame.h"

#include <memory>
#include <utility>

namespace veltvpn {

const Provider<FirstFrameOut> firstFrameProvider{
    "firstFrameProvider", [](GraphHandle&) { return std::make_unique<FirstFrameOut>(true); }};

Registration afterFirstFrame(AppGraph& graph, std::function<void()> work) {
    FirstFrameOut& out = graph.read(firstFrameProvider);
    if (out.state()) {
        work();
        return {};
    }
    // Exchanging `work` out runs it at most once, even if the flag falls and rises again before
    // the registration is dropped.
    return out.listen([work = std::move(work)](const bool&, const bool& now) mutable {
        if (now && work) std::exchange(work, {})();
    });
}

}  // namespace veltvpn
