#include "connection/clash_api_service.h"

#include "build_constants.h"
#include "models/server_location.h"
#include "services/backend/qt_http_transport.h"

#include <QUrlQuery>

namespace veltvpn {

namespace {

// The value of `key` in an object, or null.
const Json* member(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

ClashApiService::ClashApiService(HttpTransportFactory transports, QString baseUrl)
    : _http(transports ? transports() : std::make_unique<QtHttpTransport>()), _baseUrl(std::move(baseUrl)) {}

ClashApiService::~ClashApiService() { _http->close(); }

QString ClashApiService::defaultBaseUrl() { return QStringLiteral("http://") + QString::fromUtf8(build::controlApi); }

QString ClashApiService::encodeComponent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding("!~*'()"));
}

HttpRequest ClashApiService::_request(QByteArray method, const QString& path) const {
    HttpRequest request;
    request.method = std::move(method);
    request.url = QUrl(_baseUrl + path, QUrl::StrictMode);
    request.connectTimeout = timeout;
    request.receiveTimeout = timeout;
    return request;
}

QCoro::Task<std::optional<Json>> ClashApiService::_proxies() {
    const RunToken owner = _lifetime.token();
    HttpTransport& http = *_http;
    try {
        const HttpResponse response = co_await http.send(_request("GET", QStringLiteral("/proxies")));
        if (owner.stale()) co_return std::nullopt;
        // The core sends JSON without saying so: a text body is decoded here.
        const std::optional<Json> body = jsonObjectOf(response.body);
        const Json* proxies = body ? member(*body, "proxies") : nullptr;
        if (!proxies || !proxies->is_object()) co_return std::nullopt;
        co_return *proxies;
    } catch (...) {
        co_return std::nullopt;
    }
}

std::optional<QString> groupOfType(const Json& proxies, const QString& type) {
    for (const auto& [tag, entry] : proxies.items()) {
        const Json* entryType = member(entry, "type");
        if (entryType && !entryType->is_null() && jsonValueText(*entryType).toLower() == type)
            return QString::fromStdString(tag);
    }
    return std::nullopt;
}

std::optional<QString> nodeInUse(const Json& proxies) {
    // From the selector group, else the automatic one, follow "now" until a plain node.
    std::optional<QString> current = groupOfType(proxies, QStringLiteral("selector"));
    if (!current) current = groupOfType(proxies, QStringLiteral("urltest"));
    for (int step = 0; current && step < ClashApiService::followLimit; ++step) {
        const Json* group = member(proxies, current->toStdString());
        if (!group || !group->is_object()) break;
        const Json* now = member(*group, "now");
        if (!now || !now->is_string() || now->get<std::string>().empty()) break;
        const Json* next = member(proxies, now->get<std::string>());
        const QString nowTag = QString::fromStdString(now->get<std::string>());
        if (!next || !next->is_object()) return nowTag;
        const Json* nextNow = member(*next, "now");
        if (!nextNow || nextNow->is_null()) return nowTag;
        current = nowTag;
    }
    return current;
}

QCoro::Task<std::optional<QString>> ClashApiService::_groupTag(QString type) {
    const std::optional<Json> proxies = co_await _proxies();
    if (!proxies) co_return std::nullopt;
    co_return groupOfType(*proxies, type);
}

QCoro::Task<std::optional<QString>> ClashApiService::selectorTag() { co_return co_await _groupTag(QStringLiteral("selector")); }

QCoro::Task<std::optional<QString>> ClashApiService::autoGroupTag() { co_return co_await _groupTag(QStringLiteral("urltest")); }

QCoro::Task<std::optional<QString>> ClashApiService::currentNodeTag() {
    const std::optional<Json> proxies = co_await _proxies();
    if (!proxies) co_return std::nullopt;
    co_return nodeInUse(*proxies);
}

QCoro::Task<bool> ClashApiService::selectOutbound(QString group, QString name) {
    HttpTransport& http = *_http;
    HttpRequest request = _request("PUT", QStringLiteral("/proxies/") + encodeComponent(group));
    request.json = Json{{"name", name.toStdString()}};
    try {
        const HttpResponse response = co_await http.send(std::move(request));
        co_return response.status > 0 && response.status < 300;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<int>> ClashApiService::nodeDelay(QString tag) {
    const RunToken owner = _lifetime.token();
    HttpTransport& http = *_http;
    HttpRequest request = _request("GET", QStringLiteral("/proxies/") + encodeComponent(tag) + QStringLiteral("/delay"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("url"), QString::fromUtf8(build::delayTestUrl));
    query.addQueryItem(QStringLiteral("timeout"), QString::number(delayTestLimitMs));
    request.url.setQuery(query);
    request.receiveTimeout = delayReceiveTimeout;
    try {
        const HttpResponse response = co_await http.send(std::move(request));
        if (owner.stale()) co_return std::nullopt;
        const std::optional<Json> body = jsonObjectOf(response.body);
        const Json* delay = body ? member(*body, "delay") : nullptr;
        if (!delay || !delay->is_number_integer()) co_return std::nullopt;
        co_return delay->get<int>();
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace veltvpn
