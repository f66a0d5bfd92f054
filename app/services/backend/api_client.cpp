/*
 * Builds the backend's requests and reads their answers. post and getWithToken go through _send,
 * which tries the primary origin and repeats on the fallback only after a connection failure; the
 * fetch methods catch every exception and answer nothing instead. fetchExitIp and probeAlive use a
 * second transport made on first use. Each coroutine takes a RunToken before its first await,
 * copies the members it needs into locals, and stops once the token is stale.
 */
#include "services/backend/api_client.h"

#include "base/json_text.h"
#include "build_constants.h"
#include "models/server_location.h"
#include "platform/preferences.h"
#include "services/backend/device_identifier.h"

#include <QLoggingCategory>
#include <QSysInfo>
#include <QUrlQuery>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcApi, "veltvpn.api")

const QByteArray userAgent = "VeltVPN-App";

#if defined(Q_OS_MACOS)
// Chosen at compile time and sent as x-device-os; every build other than macOS reports "linux".
const QByteArray deviceOs = "macos";
#else
const QByteArray deviceOs = "linux";
#endif

// A member holding JSON null counts as absent, so {"id": null} is treated like an answer without
// "id".
bool hasValue(const Json& object, const char* member) { return object.contains(member) && !object[member].is_null(); }

// Used only in the onboarding log line, to show what kind of body arrived.
QString typeNameOf(const HttpBody& body) {
    if (const auto* json = std::get_if<Json>(&body)) return QString::fromLatin1(json->type_name());
    return QStringLiteral("text");
}

// A whole number of seconds, a fraction truncated; anything beyond 64 bits is an error, not a guess.
qint64 secondsLeftOf(const Json& value) {
    // The error is rethrown with a "seconds_left: " prefix; _tryOnboard catches it, so a bad value
    // makes that whole try give nothing.
    try {
        return truncatedWholeNumber(value);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("seconds_left: ") + e.what());
    }
}

// Appends "_" with the clock's milliseconds, so a probe of ".../ip" goes to ".../ip?_=12345" and
// each request URL differs; query items already in the URL are kept.
QUrl withCacheBuster(const QString& url, const Clock& clock) {
    QUrl result(url);
    QUrlQuery query(result);
    query.addQueryItem(QStringLiteral("_"), QString::number(clock.now().toMSecsSinceEpoch()));
    result.setQuery(query);
    return result;
}

}  // namespace

DeviceFacts DeviceFacts::fromSystem() {
    return DeviceFacts{[] { return QSysInfo::productVersion(); }, [] { return QSysInfo::machineHostName(); }};
}

ApiClientSettings ApiClientSettings::fromBuild() {
    ApiClientSettings settings;
    settings.primary = QString::fromUtf8(build::backendPrimary);
    settings.fallback = QString::fromUtf8(build::backendFallback);
    // Empty parts are skipped, so "a;;b;" yields two URLs, and an empty constant yields none, in
    // which case probeAlive answers false.
    settings.probeUrls = QString::fromUtf8(build::probeUrls).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return settings;
}

// _http is made by calling _transports and _bases is built from _settings; both work because those
// members are declared, and so initialized, before the ones that use them. _bases holds the
// primary at index 0 and the fallback at index 1.
ApiClient::ApiClient(HttpTransportFactory transports, std::shared_ptr<Preferences> preferences, Timers& timers,
                     const Clock& clock, DeviceFacts device, ApiClientSettings settings)
    : _transports(std::move(transports)),
      _http(_transports()),
      _preferences(std::move(preferences)),
      _timers(timers),
      _clock(clock),
      _device(std::move(device)),
      _settings(std::move(settings)),
      _bases{_settings.primary, _settings.fallback} {}

ApiClient::~ApiClient() = default;

HttpRequest ApiClient::_request(QByteArray method, HttpHeaders headers, qint64 answerLimit, Millis deadline) const {
    HttpRequest request;
    request.method = std::move(method);
    // The User-Agent comes first and the caller's headers follow it.
    request.headers = HttpHeaders{{"User-Agent", userAgent}} + headers;
    request.connectTimeout = _settings.connectTimeout;
    request.receiveTimeout = _settings.receiveTimeout;
    request.deadline = deadline;
    request.answerLimit = answerLimit;
    return request;
}

HttpHeaders ApiClient::_auth(const QString& token) const {
    return HttpHeaders{{"Authorization", "Bearer " + token.toUtf8()}};
}

QCoro::Task<HttpHeaders> ApiClient::_authHwid(QString token) {
    HttpHeaders headers = _auth(token);
    // A copy of the device functions, so the calls after the identifier await do not read members.
    const DeviceFacts device = _device;
    // Each header needs the ones before it: the first failure leaves out the rest.
    try {
        const QString hwid = co_await readOrCreateDeviceIdentifier(_preferences);
        headers.append({"x-hwid", hwid.toUtf8()});
        headers.append({"x-device-os", deviceOs});
        headers.append({"x-ver-os", device.osVersion().toUtf8()});
        headers.append({"x-device-model", device.hostName().toUtf8()});
    } catch (const std::exception& e) {
        // Any failure is only logged; the request still goes out with Authorization and the device
        // headers added so far, e.g. all but x-device-model when hostName throws.
        qCDebug(lcApi) << "device headers incomplete:" << e.what();
    }
    co_return headers;
}

QCoro::Task<HttpResponse> ApiClient::_send(QString path, HttpRequest request) {
    // The fallback origin is copied before the first await, so the retry reads no member after
    // suspension.
    const RunToken run = _lifetime.token();
    const QString fallback = _bases.at(1);
    request.url = QUrl(_bases.at(0) + path);
    std::optional<HttpError> unreachable;
    try {
        co_return co_await _http->send(request);
    } catch (const HttpError& e) {
        // Only a failure to connect switches origins; any other HttpError reaches the caller as it
        // is.
        if (!e.noConnection()) throw;
        unreachable = e;
    }
    // If the token went stale during the first attempt, the call ends with RunAbandoned instead of
    // retrying.
    if (run.stale()) throw RunAbandoned();
    qCDebug(lcApi).noquote() << "primary origin unreachable (" + httpErrorKindName(unreachable->kind()) + "), trying the fallback";
    request.url = QUrl(fallback + path);
    // There is no third try: an error from the fallback reaches the caller.
    co_return co_await _http->send(request);
}

QCoro::Task<HttpResponse> ApiClient::post(QString path, Json body) {
    // POST uses the short answer limit and deadline by default.
    HttpRequest request = _request("POST", {});
    request.json = std::move(body);
    co_return co_await _send(std::move(path), std::move(request));
}

QCoro::Task<HttpResponse> ApiClient::getWithToken(QString path, QString token) {
    const RunToken run = _lifetime.token();
    // The device headers are built before the send, then the token is checked, because the
    // identifier read suspends.
    HttpHeaders headers = co_await _authHwid(std::move(token));
    if (run.stale()) throw RunAbandoned();
    co_return co_await _send(std::move(path), _request("GET", std::move(headers), configAnswerLimit, configDeadline));
}

QCoro::Task<std::optional<Json>> ApiClient::fetchAnnouncement(QString token) {
    try {
        const HttpResponse response = co_await _send(QStringLiteral("/app/announcement"), _request("GET", _auth(token)));
        std::optional<Json> object = jsonObjectOf(response.body);
        // Any answer that is not an object with a non-null "id" counts as no announcement.
        if (!object || !hasValue(*object, "id")) co_return std::nullopt;
        co_return object;
    } catch (const std::exception& e) {
        qCDebug(lcApi) << "announcement unavailable:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<LatestVersion>> ApiClient::fetchLatestVersion() {
    try {
        const HttpResponse response = co_await _send(QStringLiteral("/app/version"), _request("GET", {}));
        std::optional<Json> object = jsonObjectOf(response.body);
        if (!object || !hasValue(*object, "version")) co_return std::nullopt;
        LatestVersion latest;
        latest.version = jsonValueText((*object)["version"]);
        // The url stays empty when the member is missing or null.
        latest.url = hasValue(*object, "url") ? jsonValueText((*object)["url"]) : QString();
        co_return latest;
    } catch (const std::exception& e) {
        qCDebug(lcApi) << "latest version unavailable:" << e.what();
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<OnboardConfig>> ApiClient::fetchOnboardConfig(QString hwid) {
    const RunToken run = _lifetime.token();
    Timers& timers = _timers;
    // A pause follows every failed try, the last included, so three failures spend 3 × 1200 ms =
    // 3600 ms sleeping besides the requests. The token is checked after each await.
    for (int attempt = 1; attempt <= onboardAttempts; ++attempt) {
        std::optional<OnboardConfig> answer = co_await _tryOnboard(hwid, attempt);
        if (answer) co_return answer;
        if (run.stale()) co_return std::nullopt;
        co_await timers.sleep(onboardPause);
        if (run.stale()) co_return std::nullopt;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<OnboardConfig>> ApiClient::_tryOnboard(QString hwid, int attempt) {
    const QString tryName = QStringLiteral("[onboard] try%1").arg(attempt);
    // Every exception, including an HttpError after the fallback and a bad seconds_left, is logged
    // and gives nothing, so fetchOnboardConfig moves on to its next try.
    try {
        HttpRequest request = _request("POST", {}, configAnswerLimit, configDeadline);
        request.json = Json{{"hwid", hwid.toStdString()}};
        const HttpResponse response = co_await _send(QStringLiteral("/app/onboard"), std::move(request));
        qCDebug(lcApi).noquote() << tryName + QStringLiteral(" status=%1 type=%2").arg(response.status).arg(typeNameOf(response.body));

        const std::optional<Json> object = jsonObjectOf(response.body);
        if (object && hasValue(*object, "config")) {
            const Json& config = (*object)["config"];
            OnboardConfig answer;
            answer.config = jsonValueText(config);  // a text as it is, anything else as compact JSON
            // When the member is missing or null, secondsLeft keeps its default of 3600.
            if (hasValue(*object, "seconds_left")) answer.secondsLeft = secondsLeftOf((*object)["seconds_left"]);
            co_return answer;
        }
        // The member names of an answer without a config are logged, to show what came instead.
        QStringList names;
        if (object) {
            for (const auto& item : object->items()) names << QString::fromStdString(item.key());
        }
        qCDebug(lcApi).noquote() << tryName + QStringLiteral(" no config (map=") + names.join(QStringLiteral(", ")) + ")";
        co_return std::nullopt;
    } catch (const std::exception& e) {
        qCDebug(lcApi).noquote() << tryName + QStringLiteral(" error: ") + QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ApiClient::fetchExitIp() {
    const RunToken run = _lifetime.token();
    const Clock& clock = _clock;
    const QStringList bases = _bases;
    // The clock, origins and probe client are copied into locals, so nothing reads members after
    // the sends.
    const std::shared_ptr<HttpTransport> client = _probeTransport();
    HttpRequest request;
    request.headers = {{"User-Agent", userAgent}, {"Connection", "close"}, {"Cache-Control", "no-cache"}};
    request.connectTimeout = _settings.exitIpConnectTimeout;
    request.receiveTimeout = _settings.exitIpReceiveTimeout;
    request.deadline = probeDeadline;
    request.answerLimit = probeAnswerLimit;

    std::optional<QString> ip;
    // The fallback is tried only when the primary failed to connect; any answer ends the loop,
    // even one without "ip". For example, primary refused and fallback timing out gives nothing,
    // since tryNext is false at index 1.
    for (int origin = 0; origin < bases.size(); ++origin) {
        request.url = withCacheBuster(bases.at(origin) + QStringLiteral("/ip"), clock);
        std::optional<HttpResponse> response;
        bool tryNext = false;
        try {
            response = co_await client->send(request);
        } catch (const HttpError& e) {
            tryNext = origin == 0 && e.noConnection();
            qCDebug(lcApi) << "exit address:" << e.what();
        } catch (const std::exception& e) {
            qCDebug(lcApi) << "exit address:" << e.what();
        }
        if (run.stale()) break;
        if (response) {
            if (std::optional<Json> object = jsonObjectOf(response->body); object && hasValue(*object, "ip")) {
                const QString text = jsonValueText((*object)["ip"]);
                // An empty "ip" text leaves the result empty.
                if (!text.isEmpty()) ip = text;
            }
            break;
        }
        if (!tryNext) break;
    }
    co_return ip;
}

QCoro::Task<bool> ApiClient::probeAlive() {
    const RunToken run = _lifetime.token();
    const Clock& clock = _clock;
    const QStringList urls = _settings.probeUrls;
    const std::shared_ptr<HttpTransport> client = _probeTransport();
    HttpRequest request;
    request.headers = {{"User-Agent", userAgent}, {"Connection", "close"}};
    request.connectTimeout = _settings.probeTimeout;
    request.receiveTimeout = _settings.probeTimeout;
    request.deadline = probeDeadline;
    request.answerLimit = probeAnswerLimit;
    request.statusRule = StatusRule::below500;

    bool reached = false;
    for (const QString& url : urls) {
        request.url = withCacheBuster(url, clock);
        std::optional<HttpResponse> response;
        bool fatal = false;
        try {
            response = co_await client->send(request);
        } catch (const HttpError& e) {
            qCDebug(lcApi) << "probe:" << e.what();
        } catch (const std::exception& e) {
            qCDebug(lcApi) << "probe:" << e.what();
            // An HttpError moves on to the next URL; any other exception stops probing with false.
            fatal = true;
        }
        if (run.stale() || fatal) break;
        // Only a status from 200 to 399 counts as reached; a 404 answer moves on to the next URL.
        if (response && response->status >= 200 && response->status < 400) {
            reached = true;
            break;
        }
    }
    co_return reached;
}

// Made once from the same factory and then kept; the shared copy each probe holds keeps the
// transport alive while that probe runs.
std::shared_ptr<HttpTransport> ApiClient::_probeTransport() {
    if (!_probeHttp) _probeHttp = _transports();
    return _probeHttp;
}

}  // namespace veltvpn
