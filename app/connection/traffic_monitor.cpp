/*
 * Follows the connection's stages to mark where a session begins and ends, and reads the core's
 * traffic stream only while watched. Each stage change goes through _onStage, which starts or ends
 * a session and then calls _follow. _follow opens the stream when someone watches, a session
 * exists and the stage is connected, and closes it otherwise. Samples arrive in _onSample, which
 * appends them to the one-minute window and adds them to the totals; _onEnded schedules a retry.
 * The _streams runs discard totals answers from a closed stream, and _lifetime stops watches and
 * waits that resume after dispose.
 */
#include "connection/traffic_monitor.h"

#include "base/detached_task.h"

#include <algorithm>

namespace veltvpn {

std::optional<TrafficPoint> TrafficReport::latest(qint64 nowMs) const {
    // A point counts as fresh up to and including 2500 ms old: last at 10000 gives a point at now
    // 12500 but none at 12600.
    if (points.isEmpty() || nowMs - points.last().atMs > TrafficMonitor::freshFor.count()) return std::nullopt;
    return points.last();
}

TrafficRates TrafficReport::peak() const {
    TrafficRates top;
    for (const TrafficPoint& point : points) {
        top.up = std::max(top.up, point.rates.up);
        top.down = std::max(top.down, point.rates.down);
    }
    return top;
}

bool TrafficReport::stalled() const {
    // Most of a minute seen, not a moment: a few quiet seconds are not yet "no traffic".
    constexpr qint64 enough = TrafficMonitor::window.count() - 5000;
    // Here enough is 55000 ms, so all-zero points from 0 to 54000 still give false. A single point
    // never counts.
    if (points.size() < 2 || points.last().atMs - points.first().atMs < enough) return false;
    return std::all_of(points.begin(), points.end(),
                       [](const TrafficPoint& point) { return point.rates.up == 0 && point.rates.down == 0; });
}

TrafficMonitor::TrafficMonitor(Timers& timers, const Clock& clock, TrafficFeed& feed,
                               StateHolder<VpnStatus>& connection, std::function<quint64()> coreRun)
    : StateHolder<TrafficReport>(TrafficReport{}),
      _timers(timers),
      _clock(clock),
      _feed(feed),
      _connection(connection),
      _coreRun(std::move(coreRun)) {
    // The listener sees only later changes, so the current stage is applied once here.
    _stageSub = _connection.listen([this](const VpnStatus&, const VpnStatus& next) { _onStage(next); });
    _onStage(_connection.state());
}

TrafficMonitor::~TrafficMonitor() { dispose(); }

void TrafficMonitor::dispose() {
    if (_disposed) return;
    _disposed = true;
    // Subscriptions and timers are cancelled before the feed closes, so no callback can reopen the
    // stream.
    _stageSub.cancel();
    _lingerTimer.cancel();
    _lingerWatch.cancel();
    _reopen.cancel();
    if (_streamOpen) _feed.close();
    _streamOpen = false;
    _lifetime.end();
    _streams.end();
}

void TrafficMonitor::_onStage(const VpnStatus& status) {
    TrafficReport next = state();
    switch (status.stage()) {
    case VpnStage::connected:
        // A core verified for the first time begins a session; a repair that kept it continues one.
        if (!_sessionCore || *_sessionCore != _coreRun()) {
            _sessionCore = _coreRun();
            next.connectedSince = _clock.now();
            next.totals.reset();
            _gapNext = true;
            if (_streamOpen) startDetached(_fetchTotals(), "traffic totals");
        }
        break;
    case VpnStage::connecting:
    case VpnStage::reconnecting:
        // Whatever the core reports meanwhile is not drawn: the line resumes after a gap.
        _gapNext = true;
        break;
    case VpnStage::disconnected:
    case VpnStage::error:
        // The session ends; its last minute stays on the graph until it scrolls away, and a new
        // connection continues it after a gap.
        _sessionCore.reset();
        _closeStream();
        _gapNext = true;
        next.totals.reset();
        next.connectedSince.reset();
        break;
    }
    // The disconnected and error cases closed the stream, so streaming cannot stay true there.
    next.streaming = _streamOpen && next.streaming;
    _publish(std::move(next));
    _follow();
}

Registration TrafficMonitor::watch() {
    ++*_watchers;
    _follow();
    // The weak pointer and the run token make a cancel after dispose or destruction do nothing.
    return Registration([this, watchers = std::weak_ptr<int>(_watchers), run = _lifetime.token()] {
        auto count = watchers.lock();
        if (!count || run.stale()) return;
        --*count;
        _follow();
    });
}

void TrafficMonitor::_follow() {
    if (_disposed) return;
    // A watch held without a verified session does not open the stream.
    const bool watched = *_watchers > 0 && _sessionCore.has_value();
    if (!watched) {
        _closeStream();
        return;
    }
    // Opened only on a verified tunnel; once open it stays through a repair, whose figures count in the totals.
    if (!_streamOpen && !_reopen.active() && _connection.state().stage() == VpnStage::connected) _open();
}

void TrafficMonitor::_open() {
    _streamOpen = true;
    // The new run makes the totals fetch of an earlier stream stale.
    _streams.newRun();
    _gapNext = true;
    _feed.open([this](TrafficRates rates) { _onSample(rates); }, [this] { _onEnded(); });
    startDetached(_fetchTotals(), "traffic totals");
}

void TrafficMonitor::_closeStream() {
    _reopen.cancel();
    if (!_streamOpen) return;
    _streamOpen = false;
    _streams.supersede();
    _feed.close();
    _gapNext = true;
    if (state().streaming) {
        TrafficReport next = state();
        next.streaming = false;
        _publish(std::move(next));
    }
}

void TrafficMonitor::_onSample(TrafficRates rates) {
    if (_disposed || !_streamOpen) return;
    TrafficReport next = state();
    next.streaming = true;
    // Rates are added only once the core has given totals; until then the sum stays unknown.
    if (next.totals) {
        next.totals->up += rates.up;
        next.totals->down += rates.down;
    }
    const qint64 now = _clock.steady().count();
    if (_connection.state().stage() == VpnStage::connected) {
        // Only the first point after a break carries afterGap, because the exchange clears the
        // flag. Seconds outside connected are counted but not drawn.
        next.points.append(TrafficPoint{now, rates, std::exchange(_gapNext, false)});
        ++_pointsSeen;
    } else {
        _gapNext = true;
    }
    // With now at 70000, oldest is 10000, so a point at 10000 is dropped.
    const qint64 oldest = now - window.count();
    while (!next.points.isEmpty() && next.points.first().atMs <= oldest) next.points.removeFirst();
    _publish(std::move(next));
}

void TrafficMonitor::_onEnded() {
    if (_disposed || !_streamOpen) return;
    _streamOpen = false;
    _streams.supersede();
    _gapNext = true;
    TrafficReport next = state();
    next.streaming = false;
    _publish(std::move(next));
    // The core may be restarting: try again a little later, as long as someone still watches.
    _reopen = _timers.after(reopenDelay, [this] {
        // Clearing its own registration first lets _follow see no reopen pending and open the
        // stream.
        _reopen = Registration();
        _follow();
    });
}

QCoro::Task<> TrafficMonitor::_fetchTotals() {
    const RunToken stream = _streams.current();
    const std::optional<TrafficTotals> totals = co_await _feed.totals();
    // A stream closed or reopened meanwhile has moved on; its totals would overwrite figures from
    // another stream.
    if (stream.stale()) co_return;
    if (!totals) co_return;
    TrafficReport next = state();
    next.totals = totals;
    _publish(std::move(next));
}

QCoro::Task<std::optional<TrafficPoint>> TrafficMonitor::nextPoint(Millis limit) {
    if (!_sessionCore) co_return std::nullopt;
    const RunToken run = _lifetime.token();
    // The lingering watch covers the whole wait plus linger, so the stream stays open while
    // polling.
    _hold(limit + linger);
    const quint64 seen = _pointsSeen;
    const qint64 deadline = _clock.steady().count() + limit.count();
    Timers& timers = _timers;
    // _pointsSeen rises only for drawn points, so seconds outside connected do not end the wait.
    while (_pointsSeen == seen && _clock.steady().count() < deadline) {
        co_await timers.sleep(pollStep);
        if (run.stale()) co_return std::nullopt;
        if (!_sessionCore) co_return std::nullopt;
    }
    // The linger span restarts from the answer.
    _hold(linger);
    if (_pointsSeen == seen) co_return std::nullopt;
    co_return state().points.isEmpty() ? std::nullopt : std::optional(state().points.last());
}

void TrafficMonitor::holdBriefly() {
    if (_sessionCore) _hold(linger);
}

void TrafficMonitor::_hold(Millis span) {
    // A watch of its own that outlives the answer a little: the next question finds the stream open.
    if (!_lingerWatch.active()) _lingerWatch = watch();
    _lingerTimer = _timers.after(span, [this] { _lingerWatch.cancel(); });
}

QCoro::Task<std::optional<TrafficTotals>> TrafficMonitor::freshTotals() {
    if (!_sessionCore) co_return std::nullopt;
    // An open stream keeps the totals current by adding each sample.
    if (_streamOpen && state().totals) co_return state().totals;
    const RunToken run = _lifetime.token();
    const quint64 session = *_sessionCore;
    TrafficFeed& feed = _feed;
    std::optional<TrafficTotals> totals = co_await feed.totals();
    // A different session means the totals belong to another run of the core.
    if (run.stale() || _sessionCore != session) co_return std::nullopt;
    co_return totals;
}

void TrafficMonitor::_publish(TrafficReport next) { setState(std::move(next)); }

}  // namespace veltvpn
