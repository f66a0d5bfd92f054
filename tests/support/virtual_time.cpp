#include "virtual_time.h"

namespace veltvpn::test {

VirtualTime::~VirtualTime() {
    // Whatever still waits on a timer is woken once, in due order, as a real timer wakes a run whose owner
    // has gone: its run guard ends it and its frame is freed. Repeating timers are dropped.
    for (int woken = 0; woken < 100000 && !_timers.empty(); ++woken) {
        auto timer = _timers.begin()->second;
        _timers.erase(_timers.begin());
        if (timer->repeat) continue;
        auto action = timer->action;
        action();
    }
    _timers.clear();
}

Registration VirtualTime::after(Millis delay, std::function<void()> action) {
    return schedule(delay, delay, false, std::move(action));
}

Registration VirtualTime::every(Millis interval, std::function<void()> action) {
    return schedule(interval, interval, true, std::move(action));
}

Registration VirtualTime::schedule(Millis delay, Millis interval, bool repeat, std::function<void()> action) {
    auto timer = std::make_shared<Timer>(Timer{interval, repeat, std::move(action)});
    _timers.emplace(std::make_pair(_elapsed + std::max<qint64>(delay.count(), 0), ++_sequence), timer);
    std::weak_ptr<Timer> weak = timer;
    return Registration([this, weak] {
        auto timer = weak.lock();
        if (!timer) return;
        for (auto it = _timers.begin(); it != _timers.end(); ++it) {
            if (it->second == timer) {
                _timers.erase(it);
                return;
            }
        }
    });
}

std::string VirtualTime::describeTimers() const {
    std::string text;
    for (const auto& [key, timer] : _timers) {
        text += "due+" + std::to_string(key.first - _elapsed) + " ms";
        if (timer->repeat) text += " (every " + std::to_string(timer->interval.count()) + " ms)";
        text += "; ";
    }
    return text;
}

void VirtualTime::advance(Millis by) {
    const qint64 target = _elapsed + by.count();
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
        auto it = _timers.begin();
        const qint64 due = it->first.first;
        auto timer = it->second;
        _timers.erase(it);
        _now = _now.addMSecs(due - _elapsed);
        _elapsed = due;
        if (timer->repeat)
            _timers.emplace(std::make_pair(due + std::max<qint64>(timer->interval.count(), 1), ++_sequence), timer);
        auto action = timer->action;  // the action may cancel its own timer
        action();
    }
    _now = _now.addMSecs(target - _elapsed);
    _elapsed = target;
}

}  // namespace veltvpn::test
