/*
 * Fetches the VPN profile and checks its subscription and signature. It caches the profile in
 * secure storage and falls back to that cache when the backend cannot be reached. fetchConfig runs
 * _fresh, which gets /app/config with the token and parses the body. _fresh then rejects an
 * inactive or expired subscription and takes either the signed config_str, verified with libsodium
 * against _publicKey, or the unsigned config. It parses the locations and awaits _cache before
 * answering. Failures with HTTP status 402 or 401, and malformed bodies, are reported. Other HTTP
 * failures read the cache through _readCache. cachedLocations reads only the stored locations and
 * answers an empty list on any error.
 */
#include "services/account/config_service.h"
#include "services/account/config_texts.h"

#include "base/json_text.h"
#include "build_constants.h"
#include "services/backend/api_client.h"
#include "services/account/secure_storage_service.h"

#include <QLoggingCategory>

#include <sodium.h>

namespace veltvpn {

namespace {

Q_LOGGING_CATEGORY(lcConfig, "veltvpn.config")

const QString expiredText = QStringLiteral("Подписка истекла");
const QString badSignatureText = QStringLiteral("Подпись конфига неверна");
const QString sessionText = QStringLiteral("Сессия недействительна, войдите снова");
const QString offlineText = QStringLiteral("Нет связи с сервером");

// Strict Base64 (padding required, no stray characters, canonical bits) of exactly `size` bytes.
std::optional<std::string> decodeBase64(const std::string& text, size_t size) {
    std::string bytes(size, '\0');
    size_t length = 0;
    const int failed = sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                                         text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    if (failed != 0 || length != size) return std::nullopt;
    return bytes;
}

// The parser's error names the fault and its byte only: the text holds node credentials.
Json parseDocument(const QString& text, const char* what) {
    const QByteArray bytes = text.toUtf8();
    try {
        return parseJsonText(std::string_view(bytes.constData(), bytes.size()));
    } catch (const JsonTextError& e) {
        throw ProfileFormatError(QStringLiteral("Malformed %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
    }
}

// No indentation; invalid UTF-8 inside strings is replaced instead of making dump throw.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

QString ConfigService::defaultPublicKey() { return QString::fromUtf8(build::profilePublicKey); }

QString subscriptionExpiredText() { return expiredText; }

ConfigService::ConfigService(ApiClient& api, SecureStorageService& storage, const Clock& clock, QString publicKey)
    : _api(api), _storage(storage), _clock(clock), _publicKey(std::move(publicKey)) {
    // A negative result is only logged; the service is still built, and a later verify runs on
    // whatever state libsodium is in.
    if (sodium_init() < 0) qCWarning(lcConfig) << "libsodium could not be initialised";
}

ConfigService::~ConfigService() = default;

QCoro::Task<ConfigResult> ConfigService::fetchConfig(QString token) {
    const RunToken run = _lifetime.token();
    // Only HttpError is caught here: a rejected subscription, a bad signature, malformed JSON and
    // storage errors from _fresh propagate without any cache fallback.
    try {
        co_return co_await _fresh(std::move(token));
    } catch (const HttpError& e) {
        if (e.status() == 402) throw ConfigException(expiredText);
        if (e.status() == 401) throw ConfigException(sessionText);
        // The backend answered, with something that is not a profile: the cache does not hide that.
        if (e.kind() == HttpErrorKind::malformedBody) throw ProfileFormatError(QStringLiteral("Malformed profile: ") + e.detail());
        qCDebug(lcConfig) << "profile fetch failed, trying the cache:" << e.what();
    }
    if (run.stale()) throw RunAbandoned();
    std::optional<ConfigResult> cached = co_await _readCache();
    // A cache hit is answered even if its subscription has expired, since _readCache checks no
    // dates.
    if (!cached) throw ConfigException(offlineText);
    co_return std::move(*cached);
}

QCoro::Task<ConfigResult> ConfigService::_fresh(QString token) {
    const RunToken run = _lifetime.token();
    // The profile, with the token and the device headers.
    const HttpResponse response = co_await _api.getWithToken(QStringLiteral("/app/config"), std::move(token));
    if (run.stale()) throw RunAbandoned();

    // A text is parsed; anything else must already be an object.
    const Json document = std::holds_alternative<QString>(response.body)
                              ? parseDocument(std::get<QString>(response.body), "profile")
                              : std::get<Json>(response.body);
    if (!document.is_object()) throw ProfileFormatError(QStringLiteral("Malformed profile: not a JSON object"));

    // The subscription.
    const auto subscriptionMember = document.find("subscription");
    if (subscriptionMember == document.end() || !subscriptionMember->is_object())
        throw ProfileFormatError(QStringLiteral("Malformed profile: no subscription object"));
    const Subscription subscription = Subscription::fromJson(*subscriptionMember);

    // Paid up and not past its end.
    if (!subscription.active || subscription.isExpired(_clock)) throw ConfigException(expiredText);

    // A signature, when there is one, must hold for config_str; it is never skipped.
    // Otherwise the unsigned config: a text as it is, anything else as compact JSON.
    QString config;
    const Json sig = document.value("sig", Json());
    // A missing, null or empty-string sig selects the unsigned path. Any other value must be a
    // string that verifies; for example, "sig": 5 ends in badSignatureText.
    const bool signedProfile = !sig.is_null() && !(sig.is_string() && sig.get<std::string>().empty());
    if (signedProfile) {
        const auto configStr = document.find("config_str");
        if (!sig.is_string() || configStr == document.end() || !configStr->is_string() ||
            !_verifySig(configStr->get<std::string>(), sig.get<std::string>()))
            throw ConfigException(badSignatureText);
        config = QString::fromStdString(configStr->get<std::string>());
    } else {
        const Json unsignedConfig = document.value("config", Json());
        if (unsignedConfig.is_null()) throw ProfileFormatError(QStringLiteral("Malformed profile: no configuration"));
        // A string config is kept as it is; an object or other value is stored as compact JSON
        // text.
        config = unsignedConfig.is_string() ? QString::fromStdString(unsignedConfig.get<std::string>())
                                            : QString::fromStdString(compact(unsignedConfig));
    }

    // The locations.
    const Json locations = document.value("locations", Json());
    QList<ServerLocation> parsed = _parseLocations(locations);

    // The cache, every write awaited.
    co_await _cache(config, subscription, locations);

    // The answer.
    co_return ConfigResult{config, subscription, std::move(parsed)};
}

bool ConfigService::_verifySig(const std::string& text, const std::string& sig) const {
    // The key is decoded on every call; a key that does not decode counts as a failed signature.
    const std::optional<std::string> key = decodeBase64(_publicKey.toStdString(), crypto_sign_PUBLICKEYBYTES);
    const std::optional<std::string> signature = decodeBase64(sig, crypto_sign_BYTES);
    if (!key || !signature) return false;
    // The signature covers the exact bytes of config_str as received, and nothing else in the
    // document.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

QList<ServerLocation> ConfigService::_parseLocations(const Json& value) { return ServerLocation::listFromJson(value); }

QCoro::Task<> ConfigService::_cache(QString config, Subscription subscription, Json locations) {
    const RunToken run = _lifetime.token();
    SecureStorageService& storage = _storage;
    co_await storage.writeConfig(config);
    // If the service is gone, the remaining writes are skipped, and the stored config can sit
    // beside an older subscription.
    if (run.stale()) co_return;
    co_await storage.writeSubscription(QString::fromStdString(compact(subscription.toJson())));
    if (run.stale()) co_return;
    // An empty list keeps the previous one.
    if (locations.is_array() && !locations.empty()) co_await storage.writeLocations(QString::fromStdString(compact(locations)));
}

QCoro::Task<std::optional<ConfigResult>> ConfigService::_readCache() {
    const RunToken run = _lifetime.token();
    SecureStorageService& storage = _storage;
    std::optional<QString> config = co_await storage.readConfig();
    // The config is the one required cached item; the subscription and locations may be missing.
    if (!config || run.stale()) co_return std::nullopt;

    // Used when no subscription was ever cached.
    Subscription subscription = Subscription::placeholder();
    std::optional<QString> subscriptionText = co_await storage.readSubscription();
    if (run.stale()) co_return std::nullopt;
    if (subscriptionText) {
        const Json stored = parseDocument(*subscriptionText, "cached subscription");
        // A corrupt cached subscription throws instead of falling back; fetchConfig does not catch
        // it.
        if (!stored.is_object()) throw ProfileFormatError(QStringLiteral("Malformed cached subscription"));
        subscription = Subscription::fromJson(stored);
    }

    QList<ServerLocation> locations;
    std::optional<QString> locationsText = co_await storage.readLocations();
    if (run.stale()) co_return std::nullopt;
    // Without cached locations, the answer has an empty list.
    if (locationsText) locations = _parseLocations(parseDocument(*locationsText, "cached locations"));

    co_return ConfigResult{*config, subscription, locations};
}

QCoro::Task<QList<ServerLocation>> ConfigService::cachedLocations() {
    try {
        std::optional<QString> text = co_await _storage.readLocations();
        if (!text) co_return QList<ServerLocation>{};
        co_return _parseLocations(parseDocument(*text, "cached locations"));
    } catch (const std::exception& e) {
        qCDebug(lcConfig) << "cached locations unreadable:" << e.what();
        co_return QList<ServerLocation>{};
    }
}

}  // namespace veltvpn
