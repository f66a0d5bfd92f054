// With every debug category switched on, a sign-in and profile fetches over real loopback HTTP write
// neither the sign-in code nor the token anywhere in the log.
#include "api_client_builder.h"
#include "fake_backend.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "log_capture.h"
#include "services/backend/qt_http_transport.h"
#include "services/account/announcement_service.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"
#include "services/account/config_service.h"
#include "services/account/secure_storage_service.h"
#include "state/auth_notifier.h"
#include "task_helpers.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// These are the values the final scan looks for; the route below compares against goodCode, and
// badCode is sent first so that a refused sign-in is in the log too.
const QString goodCode = QStringLiteral("c0ffee");
const QString badCode = QStringLiteral("badc0d");
const QString token = QStringLiteral("tk-5ecret-7f3a9b21");

}  // namespace

TEST(SecretsNotLoggedTest, SignInAndProfileFetchLeaveNoCodeOrTokenInTheLog) {
    FakeBackend backend;
    backend.primary().route("POST", "/app/auth", [](const ServerRequest& request) {
        // Only an exact match gets the token, so the login with the space-prefixed code can
        // succeed only if the code was trimmed before sending.
        if (request.json().value("code", "") == goodCode.toStdString())
            return ServerReply::json(200, {{"token", token.toStdString()}});
        return ServerReply::json(401, {{"error", "wrong code"}});
    });
    const std::string configStr = R"({"outbounds":[]})";
    backend.primary().answer("GET", "/app/config",
                             ServerReply::json(200, backend.signedProfile(QString::fromStdString(configStr),
                                                                          FakeBackend::activeSubscription(),
                                                                          Json::array())));
    backend.primary().answer("GET", "/app/announcement", ServerReply::json(200, {{"id", 3}}));
    // Answers the config fetch made after the primary stops, so that path's logging, ending in a
    // 401, is scanned as well.
    backend.fallback().answer("GET", "/app/config", ServerReply::json(401, {{"error", "expired"}}));

    SystemClock clock;
    auto keychain = std::make_shared<FakeKeychain>();
    auto preferences = std::make_shared<FakePreferences>();
    SecureStorageService storage(keychain);
    ApiClient api = ApiClientBuilder(backend).preferences(preferences).build();
    AuthService auth(api, storage);
    ConfigService config(api, storage, clock, backend.publicKeyBase64());
    AnnouncementService announcements(api, auth, preferences);

    LogCapture log;
    AuthNotifier notifier(auth);
    EXPECT_FALSE(finish(notifier.login(badCode)));
    EXPECT_TRUE(finish(notifier.login(QStringLiteral(" ") + goodCode)));
    EXPECT_EQ(finish(auth.currentToken()), token);
    EXPECT_EQ(finish(config.fetchConfig(token)).config.toStdString(), configStr);
    EXPECT_TRUE(finish(announcements.fetchUnseen()));

    // The same through the fallback origin, ending in a refusal.
    backend.primary().stopListening();
    // Stopping the listener alone would leave already-open connections able to carry the next
    // request; closing them sends the fetch to the fallback origin.
    backend.primary().closeConnections();
    EXPECT_EQ(errorText(failureOf(config.fetchConfig(token))), "Сессия недействительна, войдите снова");

    const QString output = log.all();
    // Without these two checks, an empty or unrelated capture would pass the scan below; the
    // second check looks for the HTTP logging category.
    EXPECT_GT(log.captured().size(), 5) << "debug output was not captured";
    EXPECT_TRUE(output.contains(QStringLiteral("veltvpn.http"))) << output.toStdString();
    for (const QString& secret : {goodCode, badCode, token}) {
        // The comparison ignores case, so a secret in any letter case still counts as found.
        EXPECT_FALSE(output.contains(secret, Qt::CaseInsensitive)) << secret.toStdString() << " in:\n" << output.toStdString();
    }
}

// A stray control character inside a node's credentials makes the answer malformed. The log says what
// kind of fault and where, never the text around it; the profile fails as malformed, cache or not.
TEST(SecretsNotLoggedTest, MalformedAnswersLeaveNoCredentialsInTheLog) {
    const QString uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    const QString password = QStringLiteral("pw-Zq81-secret");
    FakeBackend backend;
    // The credentials are written as escaped JSON inside a string value, with a raw 0x01 byte
    // after the UUID; a control byte is not allowed unescaped in a JSON string, so the answer
    // fails to parse.
    const QByteArray configStr = "{\\\"outbounds\\\":[{\\\"type\\\":\\\"vless\\\",\\\"uuid\\\":\\\"" + uuid.toUtf8() +
                                 "\x01\\\"}]}";
    // The signature is made over the exact config text, so a signature check is not what fails.
    const QByteArray profile = "{\"subscription\":{\"active\":true},\"config_str\":\"" + configStr +
                               "\",\"sig\":\"" + backend.sign(configStr).toUtf8() + "\"}";
    backend.primary().answer("GET", "/app/config", ServerReply::text(200, profile, "application/json"));
    // A raw tab after the password makes this answer malformed in the same way.
    const QByteArray onboard = "{\"config\":{\"outbounds\":[{\"type\":\"shadowsocks\",\"password\":\"" +
                               password.toUtf8() + "\t\"}]},\"seconds_left\":60}";
    backend.primary().answer("POST", "/app/onboard", ServerReply::text(200, onboard, "application/json"));

    QtTimers timers;
    SystemClock clock;
    auto keychain = std::make_shared<FakeKeychain>();
    // A cached profile is present before the fetch; the format error expected below shows that the
    // cache does not stand in for a malformed answer.
    keychain->items.insert(QString::fromLatin1(SecureStorageService::configKey), QStringLiteral("{\"cached\":true}"));
    SecureStorageService storage(keychain);
    ApiClientSettings settings{backend.primaryOrigin(), backend.fallbackOrigin(), {}};
    // Built on the real Qt transport and timers rather than through the builder, so the run goes
    // over loopback and the retry pauses take real time.
    ApiClient api([] { return std::make_unique<QtHttpTransport>(); }, std::make_shared<FakePreferences>(), timers,
                  clock, DeviceFacts::fromSystem(), settings);
    ConfigService config(api, storage, clock, backend.publicKeyBase64());

    LogCapture log;
    Started<ConfigResult> fetch(config.fetchConfig(token));
    while (!fetch.done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ASSERT_TRUE(fetch.failed());
    EXPECT_THROW(std::rethrow_exception(fetch.error()), ProfileFormatError);
    // Only the fault kind and byte position are in the text; the check stops at the word byte, so
    // the test does not fix the exact offset.
    EXPECT_TRUE(errorText(fetch.error()).startsWith(QStringLiteral("Malformed profile: malformed JSON at byte ")))
        << errorText(fetch.error()).toStdString();

    // Every try of the free hour, with the pauses between them on the real timers this client runs on:
    // a run left waiting in a pause would outlive the test.
    Started<std::optional<OnboardConfig>> freeHour(api.fetchOnboardConfig(QStringLiteral("app-1-2")));
    while (!freeHour.done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Shows that the onboarding attempt reached the log, so the scan below covers its error path.
    EXPECT_TRUE(log.all().contains(QStringLiteral("[onboard] try1 error")));

    const QString output = log.all();
    EXPECT_TRUE(output.contains(QStringLiteral("malformed JSON at byte "))) << output.toStdString();
    // uuid.left(8) is the UUID's first group, so even a short excerpt of the credentials fails the
    // test.
    for (const QString& secret : {uuid, uuid.left(8), password, token}) {
        EXPECT_FALSE(output.contains(secret, Qt::CaseInsensitive)) << secret.toStdString() << " in:\n" << output.toStdString();
    }
}
