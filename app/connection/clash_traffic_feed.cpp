/*
 * Reads the core's /traffic stream line by line and passes each parsed rate to the sample
 * callback; totals come from the control service. open drops any earlier stream, then sends a GET
 * with the service's Authorization value. Each readyRead runs _read, which splits the data on
 * newlines and parses every complete line. A non-200 status, a line that does not parse, an
 * over-long partial line or the reply finishing all go through _finish. _finish closes the feed
 * and then calls the saved ended callback once.
 */
#include "connection/clash_traffic_feed.h"

#include "base/json_text.h"
#include "connection/clash_api_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace veltvpn {

std::optional<TrafficRates> parseTrafficLine(const QByteArray& line) {
    const std::optional<Json> json = tryParseJsonText(line.trimmed().toStdString());
    if (!json || !json->is_object()) return std::nullopt;
    const auto bytes = [&json](const char* name) -> std::optional<qint64> {
        const auto found = json->find(name);
        if (found == json->end() || !found->is_number_integer()) return std::nullopt;
        const qint64 value = found->get<qint64>();
        return value < 0 ? std::nullopt : std::optional(value);
    };
    const std::optional<qint64> up = bytes("up");
    const std::optional<qint64> down = bytes("down");
    if (!up || !down) return std::nullopt;
    return TrafficRates{*up, *down};
}

ClashTrafficFeed::ClashTrafficFeed(ClashApiService& clash) : _clash(clash) {}

ClashTrafficFeed::~ClashTrafficFeed() { close(); }

void ClashTrafficFeed::open(Sample sample, Ended ended) {
    close();
    if (!_manager) _manager = std::make_unique<QNetworkAccessManager>();
    _sample = std::move(sample);
    _ended = std::move(ended);
    QNetworkRequest request(_clash.urlOf(QStringLiteral("/traffic")));
    if (const QByteArray value = _clash.authorization(); !value.isEmpty()) request.setRawHeader("Authorization", value);
    // Redirects are not followed, so a redirect answer ends the feed instead of being chased.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(silenceLimitMs);
    _reply = _manager->get(request);
    // The reply is the context object, so deleting it disconnects these lambdas.
    QObject::connect(_reply, &QNetworkReply::readyRead, _reply, [this] { _read(); });
    QObject::connect(_reply, &QNetworkReply::finished, _reply, [this] { _finish(); });
}

void ClashTrafficFeed::close() {
    _sample = {};
    _ended = {};
    _pending.clear();
    if (QNetworkReply* reply = _reply.data()) {
        _reply = nullptr;
        // Signals are cut before abort so that the finished signal caused by aborting never
        // reaches _finish. deleteLater is used because close can run inside the reply's own
        // signal.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

void ClashTrafficFeed::_read() {
    QNetworkReply* reply = _reply.data();
    if (!reply) return;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        _finish();
        return;
    }
    _pending += reply->readAll();
    qsizetype end;
    // Only complete lines are taken; a partial tail stays in _pending until the next read.
    while ((end = _pending.indexOf('\n')) >= 0) {
        const QByteArray line = _pending.left(end);
        _pending.remove(0, end + 1);
        if (line.trimmed().isEmpty()) continue;
        const std::optional<TrafficRates> rates = parseTrafficLine(line);
        if (!rates) {
            _finish();
            return;
        }
        // The receiver may close the feed from inside.
        if (Sample sample = _sample) sample(*rates);
        // If the callback closed or reopened the feed, _reply no longer points at this reply, and
        // the rest of the data is dropped.
        if (_reply.data() != reply) return;
    }
    // A tail longer than 4096 bytes with no newline ends the feed.
    if (_pending.size() > lineLimit) _finish();
}

void ClashTrafficFeed::_finish() {
    // ended is taken out before close clears it and is called last, so it may open the feed again.
    Ended ended = std::move(_ended);
    close();
    if (ended) ended();
}

QCoro::Task<std::optional<TrafficTotals>> ClashTrafficFeed::totals() { return _clash.connectionTotals(); }

}  // namespace veltvpn
