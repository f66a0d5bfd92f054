#pragma once

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace veltvpn {

// Bytes the core moved in one second.
struct TrafficRates {
    qint64 up = 0;
    qint64 down = 0;
    bool operator==(const TrafficRates&) const = default;
};

// Bytes the core moved since it started.
struct TrafficTotals {
    qint64 up = 0;
    qint64 down = 0;
    bool operator==(const TrafficTotals&) const = default;
};

// The running core's traffic figures: a stream of one figure a second, and its totals on request.
class TrafficFeed {
public:
    using Sample = std::function<void(TrafficRates)>;
    using Ended = std::function<void()>;

    virtual ~TrafficFeed() = default;
    // From now on `sample` once a second, and `ended` once when the stream stops for any reason (the
    // core went, refused, answered something else). Opening again ends the previous stream silently.
    virtual void open(Sample sample, Ended ended) = 0;
    // Ends the stream; neither callback runs afterwards.
    virtual void close() = 0;
    // The core's totals; nothing when it cannot answer.
    virtual QCoro::Task<std::optional<TrafficTotals>> totals() = 0;
};

}  // namespace veltvpn
