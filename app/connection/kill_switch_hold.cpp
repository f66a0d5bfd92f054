#include "connection/kill_switch_hold.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcKillSwitchHold, "veltvpn.killswitch")

namespace veltvpn {

KillSwitchHold::KillSwitchHold(KillSwitch* killSwitch, Told told)
    : _killSwitch(killSwitch), _told(std::move(told)) {}

QCoro::Task<std::optional<QString>> KillSwitchHold::engage(std::string coreConfig, KillSwitchOptions options) {
    if (!_killSwitch) co_return std::nullopt;
    const RunToken alive = _lifetime.token();
    const bool heldBefore = _mayHold;
    const int ask = ++_asks;
    _mayHold = true;
    // One change of the firewall at a time, in the order asked.
    const RequestSlots::Slot turn = co_await _turns.acquire();
    if (!turn || alive.stale()) co_return std::nullopt;
    const std::optional<QString> error = co_await _killSwitch->engage(std::move(coreConfig), options);
    if (alive.stale()) co_return std::nullopt;
    if (error) {
        qCWarning(lcKillSwitchHold).noquote() << "block not put up:" << *error;
        // The firewall applies all or nothing: what stood before still stands, unless asked otherwise since.
        if (ask == _asks) _mayHold = heldBefore;
    } else if (_told) {
        _told(std::nullopt);
    }
    co_return error;
}

QCoro::Task<> KillSwitchHold::lift(bool always) {
    if (!_killSwitch || (!_mayHold && !always)) co_return;
    const RunToken alive = _lifetime.token();
    ++_asks;
    _mayHold = false;
    const RequestSlots::Slot turn = co_await _turns.acquire();
    if (!turn || alive.stale()) co_return;
    const std::optional<QString> error = co_await _killSwitch->lift();
    if (alive.stale()) co_return;
    if (error) qCWarning(lcKillSwitchHold).noquote() << "block not lifted:" << *error;
    // Lifted, or the user is shown the block that stays with the reason.
    if (_told) _told(error);
}

void KillSwitchHold::keptAfterFailure() {
    if (_mayHold && _told) _told(QString());
}

}  // namespace veltvpn
