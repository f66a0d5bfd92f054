/*
 * Tracks a kill-switch block left from an earlier run: the constructor starts a check, lift
 * removes the block, and adopt or standsAlone override whatever a pending check or lift would
 * publish.
 */
#include "state/leftover_block.h"

#include "base/detached_task.h"
#include "state/pump_frame.h"

namespace veltvpn {

LeftoverBlock::LeftoverBlock(KillSwitch& killSwitch) : StateHolder(LeftoverBlockState{}), _killSwitch(killSwitch) {
    startDetached(_check(), "looking for a leftover kill-switch block");
}

QCoro::Task<> LeftoverBlock::_check() {
    const RunToken run = _runs.newRun();
    const bool engaged = co_await _killSwitch.isEngaged();
    // A run superseded during the await drops its result, so it cannot overwrite a state set
    // since.
    if (run.stale()) co_return;
    if (engaged) {
        setState({.blocked = true});
        pumpFrame();
    }
}

QCoro::Task<> LeftoverBlock::lift() {
    // Lifting is only offered for a standing block, and a second call while a lift runs returns at
    // once.
    if (!state().blocked || state().lifting) co_return;
    const RunToken run = _runs.newRun();
    setState({.blocked = true, .lifting = true});
    pumpFrame();
    const std::optional<QString> error = co_await _killSwitch.lift();
    if (run.stale()) co_return;
    setState(error ? LeftoverBlockState{.blocked = true, .error = error} : LeftoverBlockState{});
    pumpFrame();
}

void LeftoverBlock::standsAlone(const QString& error) {
    _runs.supersede();
    setState({.blocked = true, .error = error.isEmpty() ? std::nullopt : std::optional<QString>(error)});
    pumpFrame();
}

void LeftoverBlock::adopt() {
    // A check or lift still under way no longer decides anything.
    _runs.supersede();
    setState({});
    pumpFrame();
}

}  // namespace veltvpn
