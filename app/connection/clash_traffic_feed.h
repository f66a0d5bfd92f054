#pragma once

#include "connection/traffic_feed.h"

#include <QByteArray>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace veltvpn {

class ClashApiService;

// The core's `/traffic` stream (one JSON line a second) and its `/connections` totals, with the secret
// of the core now running. The network stack is made on the first open: a client that never shows
// the figures never pays for it.
class ClashTrafficFeed final : public TrafficFeed {
public:
    explicit ClashTrafficFeed(ClashApiService& clash);
    ~ClashTrafficFeed() override;

    void open(Sample sample, Ended ended) override;
    void close() override;
    QCoro::Task<std::optional<TrafficTotals>> totals() override;

    // A stream that sends nothing for this long is taken as gone (the core writes every second).
    static constexpr int silenceLimitMs = 5000;
    // A line longer than this is not the core's.
    static constexpr int lineLimit = 4096;

private:
    void _read();
    void _finish();

    ClashApiService& _clash;
    std::unique_ptr<QNetworkAccessManager> _manager;
    QPointer<QNetworkReply> _reply;
    QByteArray _pending;
    Sample _sample;
    Ended _ended;
};

// One line of the stream, `{"up":N,"down":N}`; nothing when it is anything else.
std::optional<TrafficRates> parseTrafficLine(const QByteArray& line);

}  // namespace veltvpn
