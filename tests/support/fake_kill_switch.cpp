/*
 * Each firewall call logs itself (engage and lift only), waits its delay on the test's timers,
 * then reports "stopped" if its run token went stale meanwhile, returns the configured failure
 * text without touching `engaged`, or updates `engaged` and succeeds.
 */
#include "fake_kill_switch.h"

namespace veltvpn::test {

QCoro::Task<std::optional<QString>> FakeKillSwitch::engage(std::string coreConfig, KillSwitchOptions options) {
    calls.push_back({Call::Kind::engage, coreConfig, options});
    const RunToken run = _lifetime.token();
    if (delay.count() > 0) co_await _timers.sleep(delay);
    if (run.stale()) co_return QStringLiteral("stopped");
    if (failEngageWith) co_return std::optional<QString>(failEngageWith);
    engaged = true;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FakeKillSwitch::lift() {
    calls.push_back({Call::Kind::lift, {}, {}});
    const RunToken run = _lifetime.token();
    // A set liftDelay replaces delay for lifts only; e.g. delay 500 ms with liftDelay 0 ms makes
    // lifts act at once while engages still wait 500 ms.
    if (const Millis takes = liftDelay.value_or(delay); takes.count() > 0) co_await _timers.sleep(takes);
    if (run.stale()) co_return QStringLiteral("stopped");
    if (failLiftWith) co_return std::optional<QString>(failLiftWith);
    engaged = false;
    co_return std::nullopt;
}

QCoro::Task<bool> FakeKillSwitch::isEngaged() {
    const RunToken run = _lifetime.token();
    if (delay.count() > 0) co_await _timers.sleep(delay);
    // A stale query answers false rather than the current flag.
    if (run.stale()) co_return false;
    co_return engaged;
}

}  // namespace veltvpn::test
