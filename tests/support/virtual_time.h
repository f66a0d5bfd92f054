#pragma once

#include "base/timers.h"

#include <QDateTime>

#include <map>
#include <memory>
#include <string>

namespace veltvpn::test {

// A clock and timers that move only when the test advances them.
// Timers fire in due order; each sees now() equal to its due time.
class VirtualTime final : public Clock, public Timers {
public:
    explicit VirtualTime(QDateTime start = QDateTime::fromString("2026-01-01T00:00:00Z", Qt::ISODate))
        : _now(start) {}
    ~VirtualTime() override;

    QDateTime now() const override { return _now; }
    Millis steady() const override { return Millis(_elapsed); }
    // Steps the wall clock alone, as a system clock set after a wake does; timers keep their time.
    void stepWallClock(Millis by) { _now = _now.addMSecs(by.count()); }
    Registration after(Millis delay, std::function<void()> action) override;
    Registration every(Millis interval, std::function<void()> action) override;

    // Moves time forward, firing every timer that falls due on the way.
    void advance(Millis by);
    // Virtual milliseconds since the start.
    qint64 elapsedMs() const { return _elapsed; }
    int pendingTimers() const { return static_cast<int>(_timers.size()); }
    // "due+N ms (every M ms)" for each pending timer, for failure messages.
    std::string describeTimers() const;

private:
    struct Timer {
        Millis interval;
        bool repeat;
        std::function<void()> action;
    };
    Registration schedule(Millis delay, Millis interval, bool repeat, std::function<void()> action);

    QDateTime _now;
    qint64 _elapsed = 0;
    quint64 _sequence = 0;
    // (due, sequence) -> timer; sequence keeps equal due times in scheduling order.
    std::map<std::pair<qint64, quint64>, std::shared_ptr<Timer>> _timers;
};

}  // namespace veltvpn::test
