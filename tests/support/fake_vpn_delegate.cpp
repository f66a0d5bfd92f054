#include "fake_vpn_delegate.h"

namespace veltvpn::test {

using namespace std::chrono_literals;

QCoro::Task<> FakeVpnDelegate::start(std::string config) {
    const RunToken run = _runs.newRun();
    starts.push_back(config);
    _emit(_status.copyWith(VpnStage::connecting));
    if (failStartsWith) {
        _emit(_status.copyWith(VpnStage::error, std::nullopt, *failStartsWith));
        co_return;
    }
    running = true;
    co_await _timers.sleep(900ms);
    if (run.stale()) co_return;
    if (running) _emit(_status.copyWith(VpnStage::connected, QStringLiteral("Авто")));
}

QCoro::Task<> FakeVpnDelegate::stop() {
    _runs.supersede();
    ++stops;
    running = false;
    _emit(disconnectedStatus);
    co_return;
}

void FakeVpnDelegate::dispose() {
    _runs.end();
    running = false;
    _statuses.close();
}

void FakeVpnDelegate::crash(const QString& error) {
    _runs.supersede();
    running = false;
    _emit(_status.copyWith(VpnStage::error, std::nullopt, error));
}

void FakeVpnDelegate::_emit(VpnStatus status) {
    _status = std::move(status);
    _statuses.add(_status);
}

}  // namespace veltvpn::test
