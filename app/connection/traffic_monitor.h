#pragma once

#include "base/clock.h"
#include "base/registration.h"
#include "base/run_guard.h"
#include "base/state_holder.h"
#include "base/timers.h"
#include "connection/traffic_feed.h"
#include "models/vpn_status.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace veltvpn {

// One second of traffic as the core reported it.
struct TrafficPoint {
    qint64 atMs = 0;      // on the steady clock
    TrafficRates rates;
    bool afterGap = false;  // the line breaks before this point: the figures stopped for a while
};

// What the tunnel moved, as far as anyone asked. A connection session is one run of the core from
// the moment it was first verified: a repair that keeps the core keeps the session, a restart or a new
// connect begins a new one with totals from zero. The seconds run on across sessions, with a gap.
struct TrafficReport {
    // The core's figures arrive: someone watches and the stream is open.
    bool streaming = false;
    // The last minute, oldest first; seconds spent reconnecting are left out, not drawn as zero.
    QList<TrafficPoint> points;
    // Since the session began; known while watched.
    std::optional<TrafficTotals> totals;
    // When the session began; none while there is no tunnel.
    std::optional<QDateTime> connectedSince;

    // The newest point, when it is recent enough to stand for "now".
    std::optional<TrafficPoint> latest(qint64 nowMs) const;
    // The largest rates among the points.
    TrafficRates peak() const;
    // The points cover most of a minute and none moved a byte.
    bool stalled() const;
};

// Follows the tunnel's connection sessions and, only while someone holds a watch, reads the core's
// traffic stream: a window hidden in the tray or a closed view costs no request at all.
class TrafficMonitor : public StateHolder<TrafficReport> {
public:
    // `coreRun` changes with every start of the core (see VpnEngine::coreRun).
    TrafficMonitor(Timers& timers, const Clock& clock, TrafficFeed& feed, StateHolder<VpnStatus>& connection,
                   std::function<quint64()> coreRun);
    ~TrafficMonitor() override;
    void dispose();

    // The figures flow while at least one watch is held.
    Registration watch();
    // Waits for a figure newer than the call, up to `limit`; the watch it takes lingers a little, so a
    // caller asking every second keeps one stream open.
    QCoro::Task<std::optional<TrafficPoint>> nextPoint(Millis limit);
    // Keeps the stream open a little longer for a caller that asks again and again (each question renews it).
    void holdBriefly();
    // The session's totals asked of the core now, watched or not; nothing without a tunnel.
    QCoro::Task<std::optional<TrafficTotals>> freshTotals();

    static constexpr Millis window{60000};
    // A point this old no longer stands for "now".
    static constexpr Millis freshFor{2500};
    // After a stream ended, the next try.
    static constexpr Millis reopenDelay{1000};
    // How long a question from the command line keeps the stream open.
    static constexpr Millis linger{3000};
    // How often a waiting question looks for a new figure.
    static constexpr Millis pollStep{100};

private:
    void _onStage(const VpnStatus& status);
    void _follow();
    void _open();
    void _closeStream();
    void _onSample(TrafficRates rates);
    void _onEnded();
    QCoro::Task<> _fetchTotals();
    void _publish(TrafficReport next);
    void _hold(Millis span);

    Timers& _timers;
    const Clock& _clock;
    TrafficFeed& _feed;
    StateHolder<VpnStatus>& _connection;
    std::function<quint64()> _coreRun;

    std::shared_ptr<int> _watchers = std::make_shared<int>(0);
    std::optional<quint64> _sessionCore;
    bool _streamOpen = false;
    bool _gapNext = true;
    quint64 _pointsSeen = 0;
    Registration _reopen;
    Registration _stageSub;
    Registration _lingerWatch;
    Registration _lingerTimer;
    // One run per stream; its totals answer into nothing once the stream is gone.
    Lifetime _streams;
    Lifetime _lifetime;
    bool _disposed = false;
};

}  // namespace veltvpn
