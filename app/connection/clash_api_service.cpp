/*
 * Talks to the running core's control API over HTTP. Each public call builds its request through
 * _request, which sets the address, both timeouts and a Bearer header from the secret read at that
 * moment. Delay tests go out on the second transport and wait their turn in the delay slots; every
 * other call uses the first transport. Any exception, any answer whose run token has gone stale,
 * and any unexpected body all become an empty answer. The node in use is found by fetching
 * /proxies once and walking its groups locally.
 */
#include "connection/clash_api_service.h"

#include "build_constants.h"
#include "models/server_location.h"
#include "services/backend/qt_http_transport.h"

#include <QUrl>

#include <limits>

namespace veltvpn {

namespace {

// The key of the first entry whose "type", as lower-case text, is `type`.
std::optional<QString> firstOfType(const Json& proxies, const QString& type) {
    // Entries that are not objects, or that have no "type", are skipped. The type is compared
    // after lower-casing, so "Selector" matches "selector". With two matching groups, the first in
    // the order items() yields wins.
    for (const auto& [key, value] : proxies.items()) {
        if (!value.is_object()) continue;
        const auto found = value.find("type");
        if (found != value.end() && jsonValueText(*found).toLower() == type) return QString::fromStdString(key);
    }
    return std::nullopt;
}

// The entry of `tag`, or null when it is absent or not an object.
const Json* entryOf(const Json& proxies, const QString& tag) {
    const auto found = proxies.find(tag.toStdString());
    if (found == proxies.end() || !found->is_object()) return nullptr;
    return &*found;
}

// Follows "now" from the selector (else the urltest group) down to a plain node.
std::optional<QString> nodeInUse(const Json& proxies) {
    // The selector is preferred; the urltest group is the starting point only when there is no
    // selector.
    std::optional<QString> current = firstOfType(proxies, QStringLiteral("selector"));
    if (!current) current = firstOfType(proxies, QStringLiteral("urltest"));
    // At most nodeSteps (6) hops, so groups that name each other in a cycle still end. When the
    // steps run out, or a group has no usable "now", the last tag reached is returned. Example:
    // selector "proxy" has now "auto", "auto" has now "de-1", and "de-1" has no "now": the second
    // step returns "de-1".
    for (int step = 0; step < ClashApiService::nodeSteps && current; ++step) {
        const Json* group = entryOf(proxies, *current);
        // A tag that is not an object entry in the list is returned as it stands.
        if (!group) break;
        const auto now = group->find("now");
        if (now == group->end() || !now->is_string()) break;
        // An automatic group says "" until its first test round ends: no node is known yet.
        if (now->get_ref<const std::string&>().empty()) return std::nullopt;
        const QString next = QString::fromStdString(now->get<std::string>());
        // A member missing from the list, or one without "now", is the node itself.
        const Json* member = entryOf(proxies, next);
        if (!member || !member->contains("now") || (*member)["now"].is_null()) return next;
        current = next;
    }
    return current;
}

}  // namespace

// QUrl already leaves letters, digits and -._~ unencoded; "!*'()" is added to that set. Example:
// "a/b c" becomes "a%2Fb%20c".
QByteArray encodeUriComponent(const QString& text) { return QUrl::toPercentEncoding(text, "!*'()"); }

QString ClashApiService::baseUrlFromBuild() { return QStringLiteral("http://") + QString::fromUtf8(build::controlApi); }

// The factory makes a new QtHttpTransport on every call, so the two transports made by the other
// constructor are separate objects.
ClashApiService::ClashApiService(SecretSource secret)
    : ClashApiService([] { return std::make_unique<QtHttpTransport>(); }, baseUrlFromBuild(), std::move(secret)) {}

ClashApiService::ClashApiService(const TransportFactory& transports, QString baseUrl, SecretSource secret)
    : _http(transports()), _delayHttp(transports()), _baseUrl(std::move(baseUrl)), _secret(std::move(secret)) {}

ClashApiService::~ClashApiService() = default;

QUrl ClashApiService::urlOf(const QString& path) const { return QUrl(_baseUrl + path); }

// With no source, or with an empty secret, no header is sent at all rather than a bare "Bearer ".
QByteArray ClashApiService::authorization() const {
    const QString secret = _secret ? _secret() : QString();
    return secret.isEmpty() ? QByteArray() : "Bearer " + secret.toUtf8();
}

HttpRequest ClashApiService::_request(QByteArray method, const QString& path) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = urlOf(path);
    request.connectTimeout = connectTimeout;
    request.receiveTimeout = receiveTimeout;
    if (const QByteArray value = authorization(); !value.isEmpty()) request.headers.append({"Authorization", value});
    return request;
}

HttpRequest ClashApiService::_delayRequest(const QString& path) const {
    HttpRequest request = _request("GET", path);
    // Concatenated, not arg()-ed: the encoded URL holds "%2F", which arg() would take for a placeholder.
    request.url.setQuery(QStringLiteral("url=") +
                         QString::fromLatin1(encodeUriComponent(QString::fromUtf8(build::delayTestUrl))) +
                         QStringLiteral("&timeout=") + QString::number(delayTestLimitMs));
    // Only the receive wait is lengthened, to 8000 ms against the core's own 5000 ms limit; the
    // connect timeout stays at 2000 ms.
    request.receiveTimeout = delayReceiveTimeout;
    return request;
}

// The status code is not looked at; only the body decides. A body that is not a JSON object, or
// that has no object under "proxies", gives nothing.
QCoro::Task<std::optional<Json>> ClashApiService::_proxies() {
    const RunToken run = _lifetime.token();
    try {
        const HttpResponse response = co_await _http->send(_request("GET", QStringLiteral("/proxies")));
        if (run.stale()) co_return std::nullopt;
        // The core sends this JSON as plain text.
        std::optional<Json> body = jsonObjectOf(response.body);
        if (!body) co_return std::nullopt;
        const auto proxies = body->find("proxies");
        if (proxies == body->end() || !proxies->is_object()) co_return std::nullopt;
        co_return Json(*proxies);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ClashApiService::_groupTag(QString type) {
    const RunToken run = _lifetime.token();
    const std::optional<Json> proxies = co_await _proxies();
    if (run.stale() || !proxies) co_return std::nullopt;
    co_return firstOfType(*proxies, type);
}

// Returns the task of _groupTag directly; the type is handed over by value into that coroutine.
QCoro::Task<std::optional<QString>> ClashApiService::selectorTag() { return _groupTag(QStringLiteral("selector")); }

QCoro::Task<std::optional<QString>> ClashApiService::autoGroupTag() { return _groupTag(QStringLiteral("urltest")); }

QCoro::Task<std::optional<QString>> ClashApiService::currentNodeTag() {
    const RunToken run = _lifetime.token();
    const std::optional<Json> proxies = co_await _proxies();
    if (run.stale() || !proxies) co_return std::nullopt;
    co_return nodeInUse(*proxies);
}

QCoro::Task<bool> ClashApiService::selectOutbound(QString group, QString name) {
    const RunToken run = _lifetime.token();
    // The group tag is encoded as a single path segment, so a tag that contains "/" or spaces
    // still names one group.
    HttpRequest request = _request("PUT", QStringLiteral("/proxies/") + QString::fromLatin1(encodeUriComponent(group)));
    request.json = Json{{"name", name.toStdString()}};
    try {
        const HttpResponse response = co_await _http->send(std::move(request));
        if (run.stale()) co_return false;
        // A 1xx or 2xx status counts as accepted. Status 0 (no HTTP answer) and anything from 300
        // up do not.
        co_return response.status > 0 && response.status < 300;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> ClashApiService::retestGroup(QString group) {
    const RunToken run = _lifetime.token();
    HttpRequest request =
        _delayRequest(QStringLiteral("/group/") + QString::fromLatin1(encodeUriComponent(group)) + "/delay");
    try {
        const HttpResponse response = co_await _delayHttp->send(std::move(request));
        if (run.stale()) co_return false;
        // Only exactly 200 counts as tested; any other status is false.
        co_return response.status == 200;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<TrafficTotals>> ClashApiService::connectionTotals() {
    const RunToken run = _lifetime.token();
    HttpRequest request = _request("GET", QStringLiteral("/connections"));
    request.answerLimit = connectionsAnswerLimit;
    try {
        const HttpResponse response = co_await _http->send(std::move(request));
        if (run.stale()) co_return std::nullopt;
        const std::optional<Json> body = jsonObjectOf(response.body);
        if (!body) co_return std::nullopt;
        // A total that is missing, not an integer (a float too) or below zero makes the whole
        // answer nothing. Both totals must be present.
        const auto count = [&body](const char* name) -> std::optional<qint64> {
            const auto found = body->find(name);
            if (found == body->end() || !found->is_number_integer()) return std::nullopt;
            const qint64 bytes = found->get<qint64>();
            return bytes < 0 ? std::nullopt : std::optional(bytes);
        };
        const std::optional<qint64> up = count("uploadTotal");
        const std::optional<qint64> down = count("downloadTotal");
        if (!up || !down) co_return std::nullopt;
        co_return TrafficTotals{*up, *down};
    } catch (...) {
        co_return std::nullopt;
    }
}

// The request is built first, then the test waits for one of delayTestsAtOnce slots. After that
// wait, a null slot, a stale service token or a stale batch ends the test without sending it.
QCoro::Task<std::optional<int>> ClashApiService::nodeDelay(QString tag, std::optional<RunToken> batch) {
    const RunToken run = _lifetime.token();
    HttpRequest request =
        _delayRequest(QStringLiteral("/proxies/") + QString::fromLatin1(encodeUriComponent(tag)) + "/delay");
    const RequestSlots::Slot slot = co_await _delaySlots.acquire();
    if (!slot || run.stale() || (batch && batch->stale())) co_return std::nullopt;
    try {
        const HttpResponse response = co_await _delayHttp->send(std::move(request));
        if (run.stale()) co_return std::nullopt;
        const std::optional<Json> body = jsonObjectOf(response.body);
        if (!body) co_return std::nullopt;
        const auto delay = body->find("delay");
        if (delay == body->end() || !delay->is_number_integer()) co_return std::nullopt;
        // A delay below zero or beyond an int is no measurement.
        const qint64 ms = delay->get<qint64>();
        // Example: 120 gives 120, while -1 or 3000000000 gives nothing.
        if (ms < 0 || ms > std::numeric_limits<int>::max()) co_return std::nullopt;
        co_return static_cast<int>(ms);
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace veltvpn
