// The signed profile: the signature check, the cache and when the cache stands in.
#include "api_client_builder.h"
#include "ed25519_signer.h"
#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "services/backend/api_client.h"
#include "services/account/config_service.h"
#include "services/account/secure_storage_service.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// The keychain keys of the cached configuration, subscription and locations.
const QString configKey = QStringLiteral("veltvpn_singbox_config");
const QString subscriptionKey = QStringLiteral("veltvpn_subscription");
const QString locationsKey = QStringLiteral("veltvpn_locations");

// Exactly these bytes are signed: spacing, a line break and characters outside ASCII included.
const std::string configText = "{ \"outbounds\": [ {\"type\": \"selector\", \"tag\": \"Москва 🇷🇺\"} ] }\n";

// A fixture around a real ConfigService, ApiClient and SecureStorageService over fakes. The
// service checks signatures against the public key of a signer seeded with 32 fixed bytes.
class ConfigServiceTest : public ::testing::Test {
protected:
    ConfigServiceTest() {
        // Paths other than /app/config get 404. The profile itself comes from the swappable
        // answer, which each test or case sets before fetching.
        http.answer = [this](const HttpRequest& request) {
            if (request.url.path() != "/app/config") return ScriptedHttp::json(404, Json::object());
            return answer(request);
        };
    }

    Json activeSubscription() const {
        return Json{{"active", true}, {"expires_at", "2026-02-01T00:00:00Z"}, {"plan", "Pro"}};
    }
    Json locations() const {
        return Json::array({Json{{"tag", "de"}, {"country", "Germany"}, {"city", "Frankfurt"}, {"flag", "🇩🇪"}},
                            Json{{"tag", "nl"}, {"country", "Netherlands"}}});
    }
    std::string sign(const std::string& text) const { return signer.sign(QByteArray::fromStdString(text)).toStdString(); }
    // config_str is the signed text and sig its signature. The config object beside them must be
    // ignored once the signature holds.
    Json signedProfile() const {
        return Json{{"subscription", activeSubscription()},
                    {"config_str", configText},
                    {"sig", sign(configText)},
                    {"config", {{"ignored", true}}},
                    {"locations", locations()}};
    }
    void serve(Json document) {
        // The document is captured by value, so later edits to the caller's copy do not change
        // what is served.
        answer = [document](const HttpRequest&) { return ScriptedHttp::json(200, document); };
    }
    void fail(HttpErrorKind kind) {
        // The request fails with that transport error instead of answering.
        answer = [kind](const HttpRequest&) -> HttpResponse { throw ScriptedHttp::failure(kind); };
    }
    void fillCache() {
        // Cache entries in the form the service writes them.
        keychain->items.insert(configKey, QStringLiteral("{\"cached\":true}"));
        keychain->items.insert(subscriptionKey, QStringLiteral("{\"active\":true,\"expires_at\":null,\"plan\":\"Old\"}"));
        keychain->items.insert(locationsKey, QStringLiteral("[{\"tag\":\"fi\",\"country\":\"Finland\"}]"));
    }
    bool wroteAnything() const {
        // The fake keychain journals every access; only entries starting with "write" count here.
        return std::any_of(keychain->journal.begin(), keychain->journal.end(),
                           [](const QString& entry) { return entry.startsWith(QStringLiteral("write")); });
    }

    // Runs a fetch to its end; the scripted backend and the fake keychain answer at once.
    Started<ConfigResult> fetch() {
        Started<ConfigResult> call(service.fetchConfig(QStringLiteral("tok")));
        // Holds only because every fake answers synchronously; a call still pending would fail
        // here.
        EXPECT_TRUE(call.done());
        return call;
    }
    static QString failureText(const Started<ConfigResult>& call) {
        EXPECT_TRUE(call.failed());
        return errorText(call.error());
    }

    // The members below use one another, so the declaration order is also the build order. The
    // signer comes before the service, the keychain before the storage, and http and time before
    // the api.
    devbackend::Ed25519Signer signer{QByteArray(32, '\x07')};
    std::function<HttpResponse(const HttpRequest&)> answer;
    ScriptedHttp http;
    VirtualTime time;  // 2026-01-01
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    SecureStorageService storage{keychain};
    ApiClient api = ApiClientBuilder(http).time(time, time).device(QStringLiteral("1"), QStringLiteral("h")).build();
    ConfigService service{api, storage, time, signer.publicKeyBase64()};
};

}  // namespace

TEST_F(ConfigServiceTest, ValidSignatureMakesConfigStrTheConfigurationAndCachesIt) {
    serve(signedProfile());
    const ConfigResult result = fetch().value();

    // The configuration is config_str byte for byte, including spacing, the line break and
    // characters outside ASCII.
    EXPECT_EQ(result.config.toStdString(), configText);
    EXPECT_TRUE(result.subscription.active);
    EXPECT_EQ(result.subscription.plan, "Pro");
    ASSERT_EQ(result.locations.size(), 2);
    EXPECT_EQ(result.locations[0].city, "Frankfurt");
    // The second location has no flag, so it takes the default.
    EXPECT_EQ(result.locations[1].flag, "🌐");

    EXPECT_EQ(keychain->items.value(configKey).toStdString(), configText);
    // The subscription is cached as toJson writes it, and the locations as the compact dump of the
    // received array.
    EXPECT_EQ(Json::parse(keychain->items.value(subscriptionKey).toStdString()), result.subscription.toJson());
    EXPECT_EQ(keychain->items.value(locationsKey).toStdString(), locations().dump());
    // In this order, each after the previous one.
    EXPECT_EQ(keychain->journal, (QStringList{"write " + configKey, "write " + subscriptionKey, "write " + locationsKey}));
}

TEST_F(ConfigServiceTest, SignatureThatDoesNotHoldIsRejectedAndNothingIsCached) {
    Json changed = signedProfile();
    std::string tampered = configText;
    // Replaces the first letter of "selector" with 'S', a one-byte change.
    tampered[tampered.find("selector")] = 'S';

    const std::string validSig = sign(configText);
    std::string unpadded = validSig;
    // Cuts from the first '=' onward, dropping the Base64 padding.
    unpadded.erase(unpadded.find('='));
    // A well-formed Base64 text of 63 bytes, one short of the 64 bytes of an Ed25519 signature.
    const std::string shortSig = QByteArray(63, 'x').toBase64().toStdString();

    struct Case {
        const char* name;
        Json configStr;
        Json sig;
    };
    const Case cases[] = {
        {"one character changed", tampered, validSig},
        {"not Base64", configText, "not base64!"},
        {"Base64 without padding", configText, unpadded},
        {"Base64 with a line break", configText, validSig.substr(0, 40) + "\n" + validSig.substr(40)},
        {"63 bytes", configText, shortSig},
        {"signature of another text", configText, sign(tampered)},
        // A present signature is never skipped for the unsigned config.
        {"signature that is not a text", configText, 12345},
        {"signature without config_str", nullptr, validSig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the journal, so wroteAnything sees only this case.
        keychain->journal.clear();
        Json document = changed;
        // A null configStr in the case means config_str is removed altogether.
        if (c.configStr.is_null())
            document.erase("config_str");
        else
            document["config_str"] = c.configStr;
        document["sig"] = c.sig;
        serve(document);

        // Every case fails with the same invalid-signature text and caches nothing.
        EXPECT_EQ(failureText(fetch()), "Подпись конфига неверна");
        EXPECT_FALSE(wroteAnything());
    }
}

TEST_F(ConfigServiceTest, ProfileWithAWrongKeyIsRejected) {
    // A service holding the public key of a different seed, against which the signature does not
    // verify.
    ConfigService otherKey{api, storage, time, devbackend::Ed25519Signer(QByteArray(32, '\x08')).publicKeyBase64()};
    serve(signedProfile());
    Started<ConfigResult> call(otherKey.fetchConfig(QStringLiteral("tok")));
    ASSERT_TRUE(call.done());
    EXPECT_EQ(errorText(call.error()), "Подпись конфига неверна");
}

// An empty, null or missing sig means the unsigned config member is used, and config_str is
// ignored. An object is written out compactly in its given member order; a text is taken verbatim.
TEST_F(ConfigServiceTest, UnsignedConfigIsUsedWhenThereIsNoSignature) {
    const Json object = Json::parse(R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"d"}],"a":1})");
    struct Case {
        const char* name;
        Json document;
        std::string expected;
    };
    const Case cases[] = {
        {"empty sig, config object", {{"subscription", activeSubscription()}, {"config_str", "ignored"}, {"sig", ""}, {"config", object}},
         R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"d"}],"a":1})"},
        {"no sig, config text", {{"subscription", activeSubscription()}, {"config", "{ \"x\" : 1 }"}}, "{ \"x\" : 1 }"},
        {"null sig", {{"subscription", activeSubscription()}, {"sig", nullptr}, {"config", "c"}}, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.document);
        EXPECT_EQ(fetch().value().config.toStdString(), c.expected);
        // The unsigned configuration is cached the same way as a signed one.
        EXPECT_EQ(keychain->items.value(configKey).toStdString(), c.expected);
    }
}

TEST_F(ConfigServiceTest, ProfileDeliveredAsTextIsParsed) {
    // The same profile sent as a text body, which is parsed as JSON before the check.
    answer = [this](const HttpRequest&) { return ScriptedHttp::text(200, QString::fromStdString(signedProfile().dump())); };
    EXPECT_EQ(fetch().value().config.toStdString(), configText);
}

// For every transport failure, an empty cache gives the no-connection text, and a filled cache
// answers its stored profile instead.
TEST_F(ConfigServiceTest, BackendUnreachableAnswersTheCacheOrNoConnection) {
    const HttpErrorKind kinds[] = {HttpErrorKind::connectionError, HttpErrorKind::connectionTimeout,
                                   HttpErrorKind::receiveTimeout, HttpErrorKind::badCertificate, HttpErrorKind::other};
    for (const HttpErrorKind kind : kinds) {
        SCOPED_TRACE(httpErrorKindName(kind).toStdString());
        // Clears the cache left by the previous kind, so the first fetch meets an empty keychain.
        keychain->items.clear();
        fail(kind);
        EXPECT_EQ(failureText(fetch()), "Нет связи с сервером");

        fillCache();
        const ConfigResult cached = fetch().value();
        EXPECT_EQ(cached.config, "{\"cached\":true}");
        EXPECT_EQ(cached.subscription.plan, "Old");
        ASSERT_EQ(cached.locations.size(), 1);
        EXPECT_EQ(cached.locations[0].country, "Finland");
    }
}

// 402 and 401 give their own texts without touching the keychain; other statuses, such as 500 and
// 404, fall back to the cache.
TEST_F(ConfigServiceTest, StatusDecidesBetweenCacheAndTheUsersTexts) {
    struct Case {
        int status;
        std::optional<QString> failure;  // none: the cached profile is answered
    };
    const Case cases[] = {
        {402, QStringLiteral("Подписка истекла")},
        {401, QStringLiteral("Сессия недействительна, войдите снова")},
        {500, std::nullopt},
        {404, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        fillCache();
        keychain->journal.clear();
        // c is captured by reference. It stays valid because the fetch completes within this
        // iteration.
        answer = [&c](const HttpRequest&) { return ScriptedHttp::json(c.status, {{"error", "x"}}); };
        const auto call = fetch();
        if (c.failure) {
            EXPECT_EQ(failureText(call), *c.failure);
            EXPECT_TRUE(keychain->journal.isEmpty());  // the cache is not even read
        } else {
            EXPECT_EQ(call.value().config, "{\"cached\":true}");
        }
    }
}

// The signature holds in both cases. The first subscription is inactive; the second ended one
// second before the virtual now of 2026-01-01T00:00:00Z. Both fail with the expired text and write
// nothing.
TEST_F(ConfigServiceTest, InactiveOrExpiredSubscriptionFailsWithoutCaching) {
    const Json subscriptions[] = {
        {{"active", false}, {"plan", "Pro"}},
        {{"status", "active"}, {"expires_at", "2025-12-31T23:59:59Z"}},
    };
    for (const Json& subscription : subscriptions) {
        SCOPED_TRACE(subscription.dump());
        fillCache();
        keychain->journal.clear();
        Json document = signedProfile();
        document["subscription"] = subscription;
        serve(document);
        EXPECT_EQ(failureText(fetch()), "Подписка истекла");
        EXPECT_FALSE(wroteAnything());
    }
}

// Each answer is malformed in one way: truncated JSON, an array body, no subscription, a
// subscription that is not an object, no configuration, or a fractional traffic figure.
TEST_F(ConfigServiceTest, MalformedProfileIsPassedOnWithoutTheCache) {
    fillCache();
    const std::function<HttpResponse(const HttpRequest&)> answers[] = {
        [](const HttpRequest&) { return ScriptedHttp::text(200, "{\"subscription\":"); },
        [](const HttpRequest&) { return ScriptedHttp::json(200, Json::array({1})); },
        [this](const HttpRequest&) { return ScriptedHttp::json(200, {{"config_str", configText}}); },
        [this](const HttpRequest&) { return ScriptedHttp::json(200, {{"subscription", "active"}, {"config", "c"}}); },
        [this](const HttpRequest&) { return ScriptedHttp::json(200, {{"subscription", activeSubscription()}}); },
        [this](const HttpRequest&) {
            return ScriptedHttp::json(200, {{"subscription", {{"active", true}, {"used_traffic", 1.5}}}, {"config", "c"}});
        },
    };
    for (const auto& each : answers) {
        answer = each;
        const auto call = fetch();
        // A failure here shows that the cache did not stand in, and the error is not the
        // no-connection text.
        ASSERT_TRUE(call.failed());
        EXPECT_NE(errorText(call.error()), "Нет связи с сервером");
        EXPECT_FALSE(wroteAnything());
    }
}

TEST_F(ConfigServiceTest, EmptyLocationsKeepTheCachedListButAnswerEmpty) {
    fillCache();
    Json document = signedProfile();
    document["locations"] = Json::array();
    serve(document);
    // Empty or missing locations answer an empty list but leave the cached list unchanged, while
    // the configuration is still cached.
    EXPECT_TRUE(fetch().value().locations.isEmpty());
    EXPECT_EQ(keychain->items.value(locationsKey), "[{\"tag\":\"fi\",\"country\":\"Finland\"}]");
    EXPECT_EQ(keychain->items.value(configKey).toStdString(), configText);

    document.erase("locations");
    serve(document);
    EXPECT_TRUE(fetch().value().locations.isEmpty());
    EXPECT_EQ(keychain->items.value(locationsKey), "[{\"tag\":\"fi\",\"country\":\"Finland\"}]");
}

// With only a configuration cached, the fallback uses an active subscription with no end and an
// empty plan, and answers no locations.
TEST_F(ConfigServiceTest, CachedConfigWithoutSubscriptionStandsForAnActiveOneWithoutEnd) {
    keychain->items.insert(configKey, QStringLiteral("cfg"));
    fail(HttpErrorKind::connectionError);
    const ConfigResult cached = fetch().value();
    EXPECT_EQ(cached.config, "cfg");
    EXPECT_TRUE(cached.subscription.active);
    EXPECT_FALSE(cached.subscription.expiresAt);
    EXPECT_EQ(cached.subscription.plan, "");
    EXPECT_TRUE(cached.locations.isEmpty());
}

TEST_F(ConfigServiceTest, MalformedCacheEntryFailsTheFallback) {
    fillCache();
    // A cached subscription that is not valid JSON turns the fallback into a failure of its own,
    // not an answer and not the no-connection text.
    keychain->items.insert(subscriptionKey, QStringLiteral("{broken"));
    fail(HttpErrorKind::connectionError);
    const auto call = fetch();
    ASSERT_TRUE(call.failed());
    EXPECT_NE(errorText(call.error()), "Нет связи с сервером");
}

// cachedLocations answers a list, possibly empty, rather than failing. Nothing stored, a
// non-array, text that is not JSON and a keychain that refuses reads all give no entries, and
// non-object entries are skipped.
TEST_F(ConfigServiceTest, CachedLocationsNeverFail) {
    const std::pair<std::optional<QString>, int> cases[] = {
        {std::nullopt, 0},
        {QStringLiteral("[{\"tag\":\"a\"},5,{\"tag\":\"b\"}]"), 2},
        {QStringLiteral("{\"tag\":\"a\"}"), 0},
        {QStringLiteral("not json"), 0},
    };
    for (const auto& [stored, count] : cases) {
        keychain->items.clear();
        if (stored) keychain->items.insert(locationsKey, *stored);
        Started<QList<ServerLocation>> call(service.cachedLocations());
        ASSERT_TRUE(call.done());
        EXPECT_EQ(call.value().size(), count);
    }
    // Makes every keychain read fail with that message.
    keychain->failReads = QStringLiteral("locked");
    Started<QList<ServerLocation>> locked(service.cachedLocations());
    ASSERT_TRUE(locked.done());
    EXPECT_TRUE(locked.value().isEmpty());
}
