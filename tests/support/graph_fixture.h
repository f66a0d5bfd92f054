#pragma once

#include "platform/platform_registry.h"
#include "state/app_graph.h"
#include "state/app_providers.h"
#include "virtual_time.h"

#include <memory>

namespace veltvpn::test {

// Forwards to a VirtualTime the test owns (the graph owns what it builds).
class ForwardingTimers final : public Timers {
public:
    explicit ForwardingTimers(Timers& target) : _target(target) {}
    Registration after(Millis delay, std::function<void()> action) override { return _target.after(delay, std::move(action)); }
    Registration every(Millis interval, std::function<void()> action) override {
        return _target.every(interval, std::move(action));
    }

private:
    Timers& _target;
};

class ForwardingClock final : public Clock {
public:
    explicit ForwardingClock(const Clock& target) : _target(target) {}
    QDateTime now() const override { return _target.now(); }
    Millis steady() const override { return _target.steady(); }

private:
    const Clock& _target;
};

// A graph whose timers and clock run on the given virtual time.
inline void useVirtualTime(AppGraph& graph, VirtualTime& time) {
    graph.overrideWith(timersProvider, [&time](GraphHandle&) { return std::make_unique<ForwardingTimers>(time); });
    graph.overrideWith(clockProvider, [&time](GraphHandle&) { return std::make_unique<ForwardingClock>(time); });
}

}  // namespace veltvpn::test
