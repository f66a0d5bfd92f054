#pragma once

#include "base/timers.h"
#include "connection/traffic_feed.h"

#include <utility>

namespace veltvpn::test {

// The core's traffic figures, pushed by the test; its totals answer after a while on the test's
// timers, as a real core's do.
class FakeTrafficFeed final : public TrafficFeed {
public:
    explicit FakeTrafficFeed(Timers& timers) : _timers(timers) {}

    void open(Sample sample, Ended ended) override {
        ++opens;
        _sample = std::move(sample);
        _ended = std::move(ended);
    }
    void close() override {
        if (_sample) ++closes;
        _sample = {};
        _ended = {};
    }
    QCoro::Task<std::optional<TrafficTotals>> totals() override {
        ++totalsAsked;
        const std::optional<TrafficTotals> answer = coreTotals;
        Timers& timers = _timers;
        co_await timers.sleep(totalsTakes);
        co_return answer;
    }

    bool isOpen() const { return static_cast<bool>(_sample); }
    // One second of the core's stream.
    void push(TrafficRates rates) {
        if (_sample) _sample(rates);
    }
    // The stream stops, as when the core goes.
    void end() {
        auto ended = std::exchange(_ended, {});
        _sample = {};
        if (ended) ended();
    }

    int opens = 0;
    int closes = 0;
    int totalsAsked = 0;
    std::optional<TrafficTotals> coreTotals = TrafficTotals{0, 0};
    Millis totalsTakes{200};

private:
    Timers& _timers;
    Sample _sample;
    Ended _ended;
};

}  // namespace veltvpn::test
