// Sign-in outcomes with their exact texts; a failed sign-in keeps nothing.
#include "api_client_builder.h"
#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "models/auth_state.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"
#include "services/account/secure_storage_service.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// Expected for 403, 500, a refused connection and a receive time-out alike, so in the table below
// these rows differ only in how many requests were sent.
const QString networkText = QStringLiteral(
    "Сервер недоступен — проверьте сеть. Если используете мобильный интернет/Wi-Fi с ограничениями, "
    "попробуйте сменить сеть.");


// Every test gets fresh members: the scripted transport answers with whatever answer holds and
// records each request in sent, virtual time is given to the client builder for both of its time
// arguments, and the tests read the fake keychain's items and journal directly.
class AuthServiceTest : public ::testing::Test {
protected:
    // Starts the sign-in and expects it to be finished with no virtual time advanced; the handle
    // is returned either way, so callers check failed() or value() themselves.
    Started<QString> login(const QString& code) {
        Started<QString> call(auth.loginWithCode(code));
        EXPECT_TRUE(call.done());
        return call;
    }

    // Members are built in declaration order: storage needs keychain, the client needs http and
    // time, and the service needs the client and storage, so moving a line above what it uses
    // would pass it an unbuilt object.
    ScriptedHttp http;
    VirtualTime time;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    SecureStorageService storage{keychain};
    ApiClient api = ApiClientBuilder(http).time(time, time).build();
    AuthService auth{api, storage};
};

}  // namespace

TEST_F(AuthServiceTest, FailuresGiveTheirTextsAndStoreNothing) {
    struct Case {
        const char* name;
        QString code;
        Answer answer;
        QString text;
        size_t requests;
    };
    // Blank codes, including only spaces and a tab, fail before any request; a refused connection
    // shows two requests, every other case one. A token held only in a text body, or a null, empty
    // or missing token, all fail with the same no-token text.
    const Case cases[] = {
        {"empty code", QString(), always(ScriptedHttp::json(200, {{"token", "t"}})), "Введите код из бота", 0},
        {"only spaces", QStringLiteral(" \t "), always(ScriptedHttp::json(200, {{"token", "t"}})), "Введите код из бота", 0},
        {"body not an object", "a1b2c3", always(ScriptedHttp::json(200, Json::array({"t"}))), "Сервер не вернул токен", 1},
        {"object only as text", "a1b2c3", always(ScriptedHttp::text(200, R"({"token":"t"})")), "Сервер не вернул токен", 1},
        {"empty token", "a1b2c3", always(ScriptedHttp::json(200, {{"token", ""}})), "Сервер не вернул токен", 1},
        {"null token", "a1b2c3", always(ScriptedHttp::json(200, {{"token", nullptr}})), "Сервер не вернул токен", 1},
        {"no token", "a1b2c3", always(ScriptedHttp::json(200, {{"ok", true}})), "Сервер не вернул токен", 1},
        {"400", "a1b2c3", always(ScriptedHttp::json(400, {{"error", "x"}})), "Неверный или просроченный код", 1},
        {"401", "a1b2c3", always(ScriptedHttp::json(401, {{"error", "x"}})), "Неверный или просроченный код", 1},
        {"403", "a1b2c3", always(ScriptedHttp::json(403, {{"error", "x"}})), networkText, 1},
        {"500", "a1b2c3", always(ScriptedHttp::json(500, {{"error", "x"}})), networkText, 1},
        {"no connection to either origin", "a1b2c3", failing(HttpErrorKind::connectionError), networkText, 2},
        {"receive time-out", "a1b2c3", failing(HttpErrorKind::receiveTimeout), networkText, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same fixture serves every row, so the sent list and the journal are emptied per row;
        // items needs no clearing, since each row checks that it stays empty.
        http.sent.clear();
        keychain->journal.clear();
        http.answer = c.answer;

        const auto call = login(c.code);
        ASSERT_TRUE(call.failed());
        EXPECT_EQ(errorText(call.error()), c.text);
        // A matching text alone would pass for any exception type; rethrowing checks that the
        // failure is an AuthException.
        try {
            std::rethrow_exception(call.error());
        } catch (const AuthException&) {
        } catch (...) {
            ADD_FAILURE() << "not an AuthException";
        }
        EXPECT_EQ(http.sent.size(), c.requests);
        EXPECT_TRUE(keychain->items.isEmpty());
        EXPECT_TRUE(keychain->journal.isEmpty());
    }
}

TEST_F(AuthServiceTest, TrimmedCodeIsExchangedAndTheTokenKeptAsText) {
    // A numeric token must come back as its decimal text, and that same text is what the keychain
    // holds afterwards.
    http.answer = always(ScriptedHttp::json(200, {{"token", 1234567}}));
    EXPECT_EQ(login(QStringLiteral("  a1b2c3\n")).value(), "1234567");

    ASSERT_EQ(http.sent.size(), 1u);
    const HttpRequest& request = http.sent[0].request;
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.toString(), "https://one.test/app/auth");
    // The body carries the code with its leading spaces and trailing newline removed.
    EXPECT_EQ(request.json, (Json{{"code", "a1b2c3"}}));
    EXPECT_EQ(keychain->items.value(QStringLiteral("veltvpn_token")), "1234567");
}

TEST_F(AuthServiceTest, StoreRefusingTheTokenFailsWithItsOwnText) {
    http.answer = always(ScriptedHttp::json(200, {{"token", "t"}}));
    // The keychain's own message reaches the caller unchanged as the sign-in's error.
    keychain->failWrites = QStringLiteral("The keychain is locked");
    const auto call = login(QStringLiteral("a1b2c3"));
    ASSERT_TRUE(call.failed());
    EXPECT_EQ(errorText(call.error()), "The keychain is locked");
}

TEST_F(AuthServiceTest, TokenQueriesAndSignOut) {
    // A missing entry and an empty one both count as no token, while currentToken returns what is
    // stored, the empty text included.
    const std::pair<std::optional<QString>, bool> cases[] = {
        {std::nullopt, false}, {QString(), false}, {QStringLiteral("t"), true}};
    for (const auto& [stored, expected] : cases) {
        keychain->items.clear();
        if (stored) keychain->items.insert(QStringLiteral("veltvpn_token"), *stored);
        Started<bool> has(auth.hasToken());
        EXPECT_EQ(has.value(), expected);
        Started<std::optional<QString>> current(auth.currentToken());
        EXPECT_EQ(current.value(), stored);
    }

    keychain->items.insert(QStringLiteral("veltvpn_singbox_config"), QStringLiteral("c"));
    keychain->items.insert(QStringLiteral("veltvpn_onboarding_done"), QStringLiteral("1"));
    // Sign-out removes the token and config entries but leaves the onboarding flag in place.
    answerNow(auth.logout());
    EXPECT_EQ(keychain->items, (QMap<QString, QString>{{"veltvpn_onboarding_done", "1"}}));
}
