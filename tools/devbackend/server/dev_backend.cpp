/*
 * Serves a local HTTP backend on two origins, primary and fallback, which share one request
 * handler, plus an optional control origin that reads and changes the running behaviour. The
 * constructor wires the handlers and start() binds the ports. From then on _handle() routes each
 * request to the sign-in, profile, announcement, version, onboarding or address answer, unless a
 * failure rule for the path replaces or delays it. All behaviour comes from the single _options
 * value: applyState() swaps in a checked copy, and _applyRefusals() then opens or closes the two
 * origins to match. Profiles are signed with an Ed25519 key made from the configured seed.
 */
#include "dev_backend.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTextStream>

namespace veltvpn::devbackend {

namespace {

// Issued tokens start with this prefix, and _authorized() accepts any bearer value that starts
// with it.
constexpr const char* tokenPrefix = "dev-token-";
// The exitIp value that makes /ip answer with the caller's own address.
constexpr auto exitIpCaller = "caller";

ServerReply jsonError(int status, const char* text) { return ServerReply::json(status, Json{{"error", text}}); }

// Returns the first outbound in the config that has a text "server" field. It gives an empty
// string when there is none or when "outbounds" is not an array.
QString firstNodeServer(const Json& config) {
    if (!config.contains("outbounds") || !config["outbounds"].is_array()) return {};
    for (const auto& outbound : config["outbounds"]) {
        if (outbound.is_object() && outbound.contains("server") && outbound["server"].is_string())
            return QString::fromStdString(outbound["server"].get<std::string>());
    }
    return {};
}

// Prints one line per call and flushes it through Qt::endl, so the log keeps up with requests.
void say(const QString& line) {
    QTextStream out(stdout);
    out << line << Qt::endl;
}

}  // namespace

DevBackend::DevBackend(DevBackendOptions options, QObject* parent)
    : QObject(parent),
      _options(std::move(options)),
      _signer(Ed25519Signer::fromBase64Seed(_options.signingSeedBase64)) {
    // With no exit address given, /ip answers with the first node's server from the template
    // config.
    if (_options.exitIp.isEmpty()) _options.exitIp = firstNodeServer(_options.profileTemplate.value("config", Json()));
    _primary.setAddress(_options.listenAddress);
    _fallback.setAddress(_options.listenAddress);
    // Both public origins share one handler, so they answer alike; only the log tells them apart.
    auto handler = [this](const ServerRequest& request) { return _handle(request); };
    _primary.setFallback(handler);
    _fallback.setFallback(handler);
    _control.setFallback([this](const ServerRequest& request) { return _handleControl(request); });
}

// Binds the primary, the fallback and, if its port is nonzero, the control origin, then closes
// whichever origin the options refuse. On any bind failure it reports through error, when given,
// and returns false.
bool DevBackend::start(QString* error) {
    if (!_primary.listen(_options.primaryPort) || !_fallback.listen(_options.fallbackPort) ||
        (_options.controlPort && !_control.listen(_options.controlPort))) {
        if (error) *error = QStringLiteral("cannot listen on the requested ports (in use?)");
        return false;
    }
    _applyRefusals();
    return true;
}

std::optional<ProfileMode> DevBackend::profileModeFromName(const QString& name) {
    if (name == QLatin1String("signed")) return ProfileMode::signedText;
    if (name == QLatin1String("unsigned")) return ProfileMode::unsignedObject;
    if (name == QLatin1String("bad-signature")) return ProfileMode::badSignature;
    if (name == QLatin1String("expired")) return ProfileMode::expired;
    return std::nullopt;
}

QString DevBackend::profileModeName(ProfileMode mode) {
    switch (mode) {
    case ProfileMode::signedText: return QStringLiteral("signed");
    case ProfileMode::unsignedObject: return QStringLiteral("unsigned");
    case ProfileMode::badSignature: return QStringLiteral("bad-signature");
    case ProfileMode::expired: return QStringLiteral("expired");
    }
    return {};
}

// Accepts an empty text, "hang", "drop", "delay:" followed by an integer, or a status from 100 to
// 599. So "404" and "delay:250" pass, while "99" and "delay:x" do not. Empty passes because
// applyState() uses it to clear a rule.
bool DevBackend::isFailureSpec(const QString& how) {
    if (how.isEmpty() || how == QLatin1String("hang") || how == QLatin1String("drop")) return true;
    bool ok = false;
    if (how.startsWith(QLatin1String("delay:"))) {
        how.mid(6).toInt(&ok);
        return ok;
    }
    const int status = how.toInt(&ok);
    return ok && status >= 100 && status <= 599;
}

// A snapshot of the switches the control origin can change. It uses the same keys applyState()
// reads, so a GET result can be posted back as it is.
Json DevBackend::state() const {
    Json failures = Json::object();
    for (auto it = _options.failures.begin(); it != _options.failures.end(); ++it)
        failures[it.key().toStdString()] = it.value().toStdString();
    return Json{{"profile", profileModeName(_options.profileMode).toStdString()},
                {"fail", failures},
                {"refuse_primary", _options.refusePrimary},
                {"refuse_fallback", _options.refuseFallback},
                {"exit_ip", _options.exitIp.toStdString()},
                {"announcement", _options.announcement},
                {"version", _options.version.toStdString()},
                {"free_seconds", _options.freeSeconds}};
}

// Checks every key against a copy and only then replaces _options, so one bad key leaves the
// running state unchanged even when earlier keys were fine. Keys absent from changes keep their
// values, and unknown keys are ignored.
bool DevBackend::applyState(const Json& changes, QString* error) {
    auto fail = [error](const char* why) {
        if (error) *error = QString::fromUtf8(why);
        return false;
    };
    if (!changes.is_object()) return fail("expected a JSON object");
    DevBackendOptions next = _options;
    if (changes.contains("profile")) {
        if (!changes["profile"].is_string()) return fail("profile: expected a text");
        auto mode = profileModeFromName(QString::fromStdString(changes["profile"].get<std::string>()));
        if (!mode) return fail("profile: signed, unsigned, bad-signature or expired");
        next.profileMode = *mode;
    }
    if (changes.contains("fail")) {
        if (!changes["fail"].is_object()) return fail("fail: expected an object of path -> failure");
        for (const auto& [path, how] : changes["fail"].items()) {
            // A null or an empty text gives an empty rule, which removes the path's failure; a
            // non-text value other than null is refused.
            const QString rule = how.is_string() ? QString::fromStdString(how.get<std::string>()) : QString();
            if (!how.is_null() && !(how.is_string() && isFailureSpec(rule)))
                return fail("fail: a status number, \"hang\", \"drop\", \"delay:MS\" or null");
            if (rule.isEmpty())
                next.failures.remove(QString::fromStdString(path));
            else
                next.failures.insert(QString::fromStdString(path), rule);
        }
    }
    // Each refusal key is checked on its own, and its value is written through a reference chosen
    // by the key's name.
    for (const char* key : {"refuse_primary", "refuse_fallback"}) {
        if (!changes.contains(key)) continue;
        if (!changes[key].is_boolean()) return fail("refuse_primary/refuse_fallback: expected a boolean");
        (std::string(key) == "refuse_primary" ? next.refusePrimary : next.refuseFallback) = changes[key].get<bool>();
    }
    if (changes.contains("exit_ip")) {
        if (!changes["exit_ip"].is_string()) return fail("exit_ip: expected a text");
        next.exitIp = QString::fromStdString(changes["exit_ip"].get<std::string>());
    }
    // Taken as it comes; _announcement() answers any non-object as an empty object.
    if (changes.contains("announcement")) next.announcement = changes["announcement"];
    if (changes.contains("version")) {
        if (!changes["version"].is_string()) return fail("version: expected a text");
        next.version = QString::fromStdString(changes["version"].get<std::string>());
    }
    if (changes.contains("free_seconds")) {
        if (!changes["free_seconds"].is_number_integer()) return fail("free_seconds: expected a whole number");
        next.freeSeconds = changes["free_seconds"].get<qint64>();
    }
    _options = std::move(next);
    // Runs after the swap, so refusal changes take effect at once.
    _applyRefusals();
    return true;
}

// A refused origin stops accepting and drops its open connections. An allowed origin listens on
// its port again, which reopens it once a refusal is lifted.
void DevBackend::_applyRefusals() {
    if (_options.refusePrimary) {
        _primary.stopListening();
        _primary.closeConnections();
    } else {
        _primary.listen(_options.primaryPort);
    }
    if (_options.refuseFallback) {
        _fallback.stopListening();
        _fallback.closeConnections();
    } else {
        _fallback.listen(_options.fallbackPort);
    }
}

// Only hang, drop and status rules replace the answer here. Delay rules, and paths with no rule,
// give no reply, so the request is routed as usual.
std::optional<ServerReply> DevBackend::_failureFor(const QString& path) const {
    const QString how = _options.failures.value(path);
    if (how.isEmpty()) return std::nullopt;
    ServerReply reply;
    if (how == QLatin1String("hang")) {
        reply.hang = true;
    } else if (how == QLatin1String("drop")) {
        reply.drop = true;
    } else if (how.startsWith(QLatin1String("delay:"))) {
        return std::nullopt;  // answered normally, late: see _handle()
    } else {
        // A status rule such as "500" answers with that status and a JSON error body.
        reply = jsonError(how.toInt(), "failure switched on");
    }
    return reply;
}

bool DevBackend::_authorized(const ServerRequest& request) const {
    // Only the prefix is compared.
    return request.header("Authorization").startsWith(QByteArray("Bearer ") + tokenPrefix);
}

ServerReply DevBackend::_handle(const ServerRequest& request) {
    ServerReply reply;
    // A failure rule for the path takes precedence over every route, whatever the method.
    if (auto failure = _failureFor(request.path)) {
        reply = *failure;
    } else if (request.path == QLatin1String("/app/auth") && request.method == "POST") {
        reply = _auth(request);
    } else if (request.path == QLatin1String("/app/config") && request.method == "GET") {
        reply = _profile(request);
    } else if (request.path == QLatin1String("/app/announcement") && request.method == "GET") {
        reply = _announcement(request);
    } else if (request.path == QLatin1String("/app/version") && request.method == "GET") {
        reply = ServerReply::json(200, Json{{"version", _options.version.toStdString()},
                                            {"url", _options.downloadUrl.toStdString()}});
    } else if (request.path == QLatin1String("/app/onboard") && request.method == "POST") {
        reply = _onboard(request);
    } else if (request.path == QLatin1String("/ip") && request.method == "GET") {
        const QString ip = _options.exitIp == QLatin1String(exitIpCaller) ? request.peer : _options.exitIp;
        reply = ServerReply::json(200, Json{{"ip", ip.toStdString()}});
    } else if (request.path == QLatin1String("/generate_204")) {
        reply = ServerReply::empty(204);
    } else {
        reply = jsonError(404, "not found");
    }
    const QString how = _options.failures.value(request.path);
    // Applied after routing, so a delayed path still gets its normal answer.
    if (how.startsWith(QLatin1String("delay:"))) reply.delay = std::chrono::milliseconds(how.mid(6).toInt());
    // A Host header that ends in ":" plus the primary's port is logged as primary. Anything else,
    // a missing Host included, is logged as fallback.
    const QString origin = request.header("Host").endsWith(":" + QByteArray::number(_primary.port()))
                               ? QStringLiteral("primary")
                               : QStringLiteral("fallback");
    say(QStringLiteral("%1 %2 %3 -> %4 (from %5)")
            .arg(origin, QString::fromLatin1(request.method), request.path,
                 reply.hang ? QStringLiteral("hang") : reply.drop ? QStringLiteral("drop") : QString::number(reply.status),
                 request.peer));
    return reply;
}

ServerReply DevBackend::_auth(const ServerRequest& request) {
    const Json body = request.json();
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string())
        return jsonError(400, "code required");
    const QString code = QString::fromStdString(body["code"].get<std::string>());
    // Codes are matched without regard to case.
    if (!_options.codes.contains(code, Qt::CaseInsensitive)) return jsonError(401, "wrong or expired code");
    // 64 random bits in hex, padded to 16 digits: 0xabc becomes dev-token-0000000000000abc.
    const QString token = QLatin1String(tokenPrefix) +
                          QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    return ServerReply::json(200, Json{{"token", token.toStdString()}});
}

// Takes the template's subscription and turns expires_in_days (30 when absent) into an expires_at
// time, in UTC ISO form. An expired subscription ends one day before now.
Json DevBackend::_subscription(bool expired) const {
    Json result = _options.profileTemplate.value("subscription", Json::object());
    const qint64 days = result.value("expires_in_days", 30);
    result.erase("expires_in_days");
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(expired ? -1 : days);
    result["expires_at"] = expiry.toString(Qt::ISODate).toStdString();
    return result;
}

ServerReply DevBackend::_profile(const ServerRequest& request) const {
    if (!_authorized(request)) return jsonError(401, "sign in again");
    const Json config = _options.profileTemplate.value("config", Json::object());
    const Json locations = _options.profileTemplate.value("locations", Json::array());
    // Only expired mode asks for a past expiry; otherwise it is signed like signed mode.
    Json document{{"subscription", _subscription(_options.profileMode == ProfileMode::expired)}};
    const std::string configText = config.dump();
    switch (_options.profileMode) {
    case ProfileMode::unsignedObject:
        document["config"] = config;
        break;
    // Signs the untouched config text, then inserts a space after the first '{' of the text that
    // is sent. The signature then no longer matches those bytes, while the JSON still parses to
    // the same object.
    case ProfileMode::badSignature: {
        document["sig"] = _signer.sign(QByteArray::fromStdString(configText)).toStdString();
        std::string tampered = configText;
        tampered.replace(tampered.find('{'), 1, "{ ");
        document["config_str"] = tampered;
        break;
    }
    case ProfileMode::signedText:
    case ProfileMode::expired:
        document["config_str"] = configText;
        document["sig"] = _signer.sign(QByteArray::fromStdString(configText)).toStdString();
        break;
    }
    document["locations"] = locations;
    return ServerReply::json(200, document);
}

ServerReply DevBackend::_announcement(const ServerRequest& request) const {
    if (!_authorized(request)) return jsonError(401, "sign in again");
    // Any non-object announcement, null included, is answered as an empty object.
    if (!_options.announcement.is_object()) return ServerReply::json(200, Json::object());
    return ServerReply::json(200, _options.announcement);
}

// Needs a non-empty hwid text but no token. The answer carries the template config and the free
// seconds.
ServerReply DevBackend::_onboard(const ServerRequest& request) const {
    const Json body = request.json();
    if (!body.is_object() || !body.contains("hwid") || !body["hwid"].is_string() ||
        body["hwid"].get<std::string>().empty())
        return jsonError(400, "hwid required");
    return ServerReply::json(200, Json{{"config", _options.profileTemplate.value("config", Json::object())},
                                       {"seconds_left", _options.freeSeconds}});
}

ServerReply DevBackend::_handleControl(const ServerRequest& request) {
    if (request.path == QLatin1String("/state") && request.method == "GET") return ServerReply::json(200, state());
    if (request.path == QLatin1String("/state") && request.method == "POST") {
        QString error;
        if (!applyState(request.json(), &error)) return ServerReply::json(400, Json{{"error", error.toStdString()}});
        return ServerReply::json(200, state());
    }
    if (request.path == QLatin1String("/requests") && request.method == "GET") {
        Json journal = Json::array();
        // Primary requests come first, then fallback ones, so the journal is grouped by origin
        // rather than ordered by time.
        for (const auto* server : {&_primary, &_fallback}) {
            for (const auto& seen : server->requests()) {
                Json headers = Json::object();
                for (const auto& [name, value] : seen.headers) {
                    // Enough to see that a token was sent, never the token itself.
                    const bool secret = name.compare("Authorization", Qt::CaseInsensitive) == 0;
                    headers[name.toStdString()] = secret ? std::string("Bearer …") : value.toStdString();
                }
                journal.push_back(Json{{"origin", server == &_primary ? "primary" : "fallback"},
                                       {"method", seen.method.toStdString()},
                                       {"path", seen.path.toStdString()},
                                       {"headers", headers}});
            }
        }
        return ServerReply::json(200, journal);
    }
    if (request.path == QLatin1String("/requests/clear") && request.method == "POST") {
        _primary.clearRequests();
        _fallback.clearRequests();
        return ServerReply::json(200, Json::object());
    }
    // Any other path or method gets a 404 whose text lists the routes.
    return jsonError(404, "GET/POST /state, GET /requests, POST /requests/clear");
}

}  // namespace veltvpn::devbackend
