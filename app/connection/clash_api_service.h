#pragma once

#include "base/run_guard.h"
#include "connection/request_slots.h"
#include "connection/traffic_feed.h"
#include "services/backend/http_transport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace veltvpn {

// The running core's local control API (Clash-compatible), with the secret of the core now running.
// Every call answers nothing (or false) instead of failing: a core that is not running, not yet listening or answering
// something unexpected gives the same empty answer, and the caller takes the step as not possible
// now. Calls may overlap; nothing is cached between them. Delay tests run on a connection pool of
// their own, so a batch of them never holds up the other calls.
class ClashApiService {
public:
    using TransportFactory = std::function<std::unique_ptr<HttpTransport>()>;
    // The secret the running core was started with; read at every request, as each start has a new one.
    using SecretSource = std::function<QString()>;

    // The build's control address over Qt's HTTP transport.
    explicit ClashApiService(SecretSource secret);
    // `baseUrl` such as "http://127.0.0.1:9090"; makes two transports, one for the delay tests.
    ClashApiService(const TransportFactory& transports, QString baseUrl, SecretSource secret = {});
    ~ClashApiService();
    ClashApiService(const ClashApiService&) = delete;
    ClashApiService& operator=(const ClashApiService&) = delete;

    // Tag of the first group of type selector.
    QCoro::Task<std::optional<QString>> selectorTag();
    // Tag of the first group of type urltest (the automatic choice).
    QCoro::Task<std::optional<QString>> autoGroupTag();
    // The node that carries the traffic, followed from the selector (else the urltest group)
    // through at most `nodeSteps` groups; a group's own tag when it names no member; nothing while an
    // automatic group has not yet finished its first test.
    QCoro::Task<std::optional<QString>> currentNodeTag();
    // Points `group` at its member `name`; true when the core accepted it.
    QCoro::Task<bool> selectOutbound(QString group, QString name);
    // Has the core test every member of `group` now; an automatic group then moves to the fastest that
    // answered (on its own it keeps a dead node until its next round, minutes later). True when tested.
    QCoro::Task<bool> retestGroup(QString group);
    // The core's delay test of one node through it, in milliseconds. A test whose `batch` is outdated
    // while it waits for its turn is never sent.
    QCoro::Task<std::optional<int>> nodeDelay(QString tag, std::optional<RunToken> batch = std::nullopt);

    // The core's totals since it started (`/connections`).
    QCoro::Task<std::optional<TrafficTotals>> connectionTotals();

    // For a request the transport cannot carry (a stream): the address of `path`, and the value of the
    // Authorization header (empty while no secret is known).
    QUrl urlOf(const QString& path) const;
    QByteArray authorization() const;

    static QString baseUrlFromBuild();

    static constexpr Millis connectTimeout{2000};
    static constexpr Millis receiveTimeout{2000};
    // The core's own limit for a delay test, and our wait for its answer: 3 s more.
    static constexpr int delayTestLimitMs = 5000;
    static constexpr Millis delayReceiveTimeout{8000};
    static constexpr int nodeSteps = 6;
    // Delay tests on the wire at once: Qt's connections per host; the others wait their turn.
    static constexpr int delayTestsAtOnce = 6;
    // The list of open connections comes with the totals: a busy machine has thousands.
    static constexpr qint64 connectionsAnswerLimit = 16 * 1024 * 1024;

private:
    QCoro::Task<std::optional<Json>> _proxies();
    QCoro::Task<std::optional<QString>> _groupTag(QString type);
    HttpRequest _request(QByteArray method, const QString& path) const;
    // A delay test's request: our URL, the core's time limit and our longer wait.
    HttpRequest _delayRequest(const QString& path) const;

    std::unique_ptr<HttpTransport> _http;
    std::unique_ptr<HttpTransport> _delayHttp;
    RequestSlots _delaySlots{delayTestsAtOnce};
    QString _baseUrl;
    SecretSource _secret;
    Lifetime _lifetime;
};

// A text percent-encoded as one URI component: everything but letters, digits and -_.!~*'() is
// written as its UTF-8 bytes in percent form.
QByteArray encodeUriComponent(const QString& text);

}  // namespace veltvpn
