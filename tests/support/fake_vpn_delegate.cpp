/*
 * Start and stop each open a new run on _runs, so an older call still sleeping finds its token
 * stale and returns without reporting; each core is a shared Core record whose alive flag, with
 * the cores counter, tracks which are up. Status changes go through _emit, which keeps the last
 * status as the base for copyWith and broadcasts it. _ending counts cores mid-stop so a start
 * waits them out, and dispose ends the lifetime, kills the current core at once and closes the
 * stream.
 */
#include "fake_vpn_delegate.h"

#include "base/detached_task.h"

#include <algorithm>

namespace veltvpn::test {

using namespace std::chrono_literals;

// start is the index into starts that made this core; alive turns false only once, and cores is
// decremented only at that transition.
struct FakeVpnDelegate::Core {
    int start = -1;
    bool alive = true;
};

QCoro::Task<std::optional<QString>> FakeVpnDelegate::install() {
    ++installs;
    if (onInstall) onInstall();
    co_return failInstallsWith;
}

QCoro::Task<> FakeVpnDelegate::start(std::string config, CoreOptions options) {
    const RunToken run = _runs.newRun();
    starts.push_back(config);
    startOptions.push_back(std::move(options));
    if (onStart) onStart();
    // E.g. the third start gets index 2.
    const int index = static_cast<int>(starts.size()) - 1;
    _emit(_status.copyWith(VpnStage::connecting));

    // The core of an earlier start goes first, quietly; one a stop is still ending is waited for.
    if (auto previous = std::exchange(_current, nullptr)) {
        running = false;
        runningStart = -1;
        // Ending takes stopTakes; a start overtaken during that wait returns without reporting.
        co_await _end(previous);
        if (run.stale()) co_return;
    }
    // Polls every 10 ms while a core stopped by another call is still ending, so this start's core
    // appears only after it.
    while (_ending > 0) {
        co_await _timers.sleep(10ms);
        if (run.stale()) co_return;
    }
    // A failing start has already reported connecting and creates no core, so running stays false.
    if (failStartsWith) {
        _emit(_status.copyWith(VpnStage::error, std::nullopt, *failStartsWith));
        co_return;
    }

    // The core runs; alive for 900 ms counts as connected.
    auto core = std::make_shared<Core>(Core{index});
    _current = core;
    running = true;
    runningStart = index;
    // cores is incremented before the comparison, so the peak includes this core.
    mostCores = std::max(mostCores, ++cores);
    if (coresExitAfter) startDetached(_exitLater(core, *coresExitAfter), "fake core exit");
    co_await _timers.sleep(900ms);
    // Only the owner going away ends it here; a newer start replaces _current, and the check below
    // keeps this superseded one from reporting connected.
    if (run.ownerGone()) co_return;
    if (_current == core && core->alive) _emit(_status.copyWith(VpnStage::connected, QStringLiteral("Авто")));
}

QCoro::Task<> FakeVpnDelegate::stop() {
    const RunToken run = _runs.newRun();
    ++stops;
    if (auto core = std::exchange(_current, nullptr)) {
        running = false;
        runningStart = -1;
        co_await _end(core);
        if (run.ownerGone()) co_return;
    }
    // Overtaken by a newer start or stop: that one speaks for the engine now.
    if (run.stale()) co_return;
    _emit(disconnectedStatus);
}

QCoro::Task<> FakeVpnDelegate::_end(std::shared_ptr<Core> core) {
    // A core already dead from a crash or dispose needs no stop time.
    if (!core->alive) co_return;
    const RunToken owner = _runs.token();
    ++_ending;
    if (stopTakes > 0ms) co_await _timers.sleep(stopTakes);
    if (owner.ownerGone()) co_return;
    --_ending;
    // The core may have died during the wait; checking alive keeps cores from being decremented
    // twice.
    if (core->alive) {
        core->alive = false;
        --cores;
    }
}

QCoro::Task<> FakeVpnDelegate::_exitLater(std::shared_ptr<Core> core, Millis after) {
    const RunToken owner = _runs.token();
    co_await _timers.sleep(after);
    // Only a core that is still current and alive exits; one stopped or replaced meanwhile is left
    // alone.
    if (owner.ownerGone() || !core->alive || _current != core) co_return;
    crash(QStringLiteral("sing-box завершился с кодом 1"));
}

void FakeVpnDelegate::dispose() {
    _runs.end();
    // Unlike stop, the core ends at once without stopTakes and no status is emitted.
    if (_current && _current->alive) {
        _current->alive = false;
        --cores;
    }
    _current.reset();
    running = false;
    _statuses.close();
}

void FakeVpnDelegate::crash(const QString& error) {
    auto core = std::exchange(_current, nullptr);
    if (!core) return;
    core->alive = false;
    --cores;
    running = false;
    runningStart = -1;
    // An empty text is a clean exit and reports disconnected; any other text reports an error
    // carrying it.
    _emit(error.isEmpty() ? _status.copyWith(VpnStage::disconnected)
                          : _status.copyWith(VpnStage::error, std::nullopt, error));
}

void FakeVpnDelegate::_emit(VpnStatus status) {
    _status = std::move(status);
    _statuses.add(_status);
}

}  // namespace veltvpn::test
