// The published sign-in state: bootstrap, progress, errors, sign-out.
#include "api_client_builder.h"
#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "platform/keychain.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"
#include "services/account/secure_storage_service.h"
#include "state/auth_notifier.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

class AuthNotifierTest : public ::testing::Test {
protected:
    AuthNotifierTest() {
        // Only the code a1b2c3 gets a token; anything else gets 401.
        http.answer = [this](const HttpRequest& request) {
            // A request without a JSON body, or a body without a code, is read as the empty code.
            const std::string code = request.json.value_or(Json::object()).value("code", "");
            if (code == "a1b2c3") return ScriptedHttp::json(200, {{"token", "tok"}});
            return ScriptedHttp::json(401, {{"error", "bad code"}});
        };
    }

    // The notifier, with every state it publishes recorded.
    AuthNotifier& notifier() {
        // The notifier is made on first use, so a test can set keychain latency first; its first
        // state and each later one go into published.
        if (!_notifier) {
            _notifier = std::make_unique<AuthNotifier>(auth);
            published.push_back(_notifier->state());
            _listening = _notifier->listen([this](const AuthState&, const AuthState& next) { published.push_back(next); });
        }
        return *_notifier;
    }

    bool login(const QString& code) {
        Started<bool> call(notifier().login(code));
        // One virtual second covers the keychain latencies these tests set.
        time.advance(1s);
        EXPECT_TRUE(call.done());
        return call.value();
    }

    ScriptedHttp http;
    VirtualTime time;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    SecureStorageService storage{keychain};
    ApiClient api = ApiClientBuilder(http).time(time, time).build();
    AuthService auth{api, storage};
    std::vector<AuthState> published;

private:
    // Members are destroyed in reverse order, so _listening goes first, then the notifier, both
    // before published, which the listener writes to.
    std::unique_ptr<AuthNotifier> _notifier;
    veltvpn::Registration _listening;
};

}  // namespace

TEST_F(AuthNotifierTest, BootstrapSetsThePhaseFromTheStoredToken) {
    struct Case {
        std::optional<QString> token;
        std::optional<QString> failReads;
        AuthPhase phase;
    };
    // Only a stored, non-empty token read without error gives loggedIn; an empty token or a failed
    // read gives loggedOut.
    const Case cases[] = {
        {QStringLiteral("tok"), std::nullopt, AuthPhase::loggedIn},
        {std::nullopt, std::nullopt, AuthPhase::loggedOut},
        {QString(), std::nullopt, AuthPhase::loggedOut},
        {QStringLiteral("tok"), QStringLiteral("locked"), AuthPhase::loggedOut},
    };
    for (const auto& c : cases) {
        keychain->items.clear();
        if (c.token) keychain->items.insert(QStringLiteral("veltvpn_token"), *c.token);
        keychain->failReads = c.failReads;
        // A 50 ms latency keeps the bootstrap read pending, so the state before it returns can be
        // checked.
        keychain->setLatency(&time, 50ms);
        AuthNotifier notifier(auth);
        EXPECT_EQ(notifier.state(), AuthState{});  // unknown until the read is back
        time.advance(50ms);
        EXPECT_EQ(notifier.state(), (AuthState{c.phase, false, std::nullopt}));
    }
}

TEST_F(AuthNotifierTest, FailedSignInPublishesLoadingThenTheTextAndKeepsThePhase) {
    // Without keychain latency, the bootstrap read has already finished here.
    notifier();
    ASSERT_EQ(notifier().state().phase, AuthPhase::loggedOut);
    published.clear();

    // A wrong code publishes two states: loading with the phase kept, then the error text; nothing
    // is written to the keychain.
    EXPECT_FALSE(login(QStringLiteral("zzzzzz")));
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[0], (AuthState{AuthPhase::loggedOut, true, std::nullopt}));
    EXPECT_EQ(published[1], (AuthState{AuthPhase::loggedOut, false, QStringLiteral("Неверный или просроченный код")}));
    EXPECT_TRUE(keychain->items.isEmpty());
}

TEST_F(AuthNotifierTest, NewSignInClearsTheErrorAtOnceAndEndsSignedIn) {
    // The latency also holds back the token write, which is what keeps the sign-in loading below.
    keychain->setLatency(&time, 100ms);
    notifier();
    time.advance(100ms);
    // A blank code fails with its own text, without a token.
    EXPECT_FALSE(login(QStringLiteral("   ")));
    EXPECT_EQ(notifier().state().error, "Введите код из бота");
    published.clear();

    Started<bool> call(notifier().login(QStringLiteral("a1b2c3")));
    // Loading is published at once with the old error already cleared.
    EXPECT_EQ(notifier().state(), (AuthState{AuthPhase::loggedOut, true, std::nullopt}));  // before the store answers
    time.advance(100ms);
    ASSERT_TRUE(call.done());
    EXPECT_TRUE(call.value());
    EXPECT_EQ(notifier().state(), (AuthState{AuthPhase::loggedIn, false, std::nullopt}));
    EXPECT_EQ(keychain->items.value(QStringLiteral("veltvpn_token")), "tok");
}

TEST_F(AuthNotifierTest, SlowBootstrapDoesNotUndoASignInThatFinishedFirst) {
    // Reads answer what was stored when they were asked, half a second later; writes land at once.
    class SlowReads final : public Keychain {
    public:
        explicit SlowReads(VirtualTime& time) : _time(time) {}
        QCoro::Task<std::optional<QString>> read(QString key) override {
            const std::optional<QString> value = items.contains(key) ? std::optional(items.value(key)) : std::nullopt;
            co_await _time.sleep(500ms);
            co_return value;
        }
        QCoro::Task<> write(QString key, QString value) override {
            items.insert(key, value);
            co_return;
        }
        QCoro::Task<> remove(QString key) override {
            items.remove(key);
            co_return;
        }
        QMap<QString, QString> items;

    private:
        VirtualTime& _time;
    };
    auto slow = std::make_shared<SlowReads>(time);
    SecureStorageService slowStorage{slow};
    AuthService slowAuth{api, slowStorage};
    // The bootstrap read starts in the constructor and sees an empty store.
    AuthNotifier notifier(slowAuth);  // asks for the token now: there is none yet

    // Writes are immediate and the backend is scripted, so sign-in ends without moving the clock.
    Started<bool> call(notifier.login(QStringLiteral("a1b2c3")));
    ASSERT_TRUE(call.done());
    EXPECT_EQ(notifier.state().phase, AuthPhase::loggedIn);
    time.advance(500ms);  // the first read comes back: no token
    // The late "no token" result from bootstrap does not replace the signed-in phase.
    EXPECT_EQ(notifier.state().phase, AuthPhase::loggedIn);
}

TEST_F(AuthNotifierTest, SignOutClearsTheStoreAndPublishesLoggedOut) {
    keychain->items.insert(QStringLiteral("veltvpn_token"), QStringLiteral("tok"));
    keychain->items.insert(QStringLiteral("veltvpn_onboarding_done"), QStringLiteral("1"));
    ASSERT_EQ(notifier().state().phase, AuthPhase::loggedIn);

    answerNow(notifier().logout());
    EXPECT_EQ(notifier().state(), (AuthState{AuthPhase::loggedOut, false, std::nullopt}));
    // Sign-out removes only the token; the onboarding flag stays.
    EXPECT_EQ(keychain->items, (QMap<QString, QString>{{"veltvpn_onboarding_done", "1"}}));
}

TEST(AuthStateTest, CopyWithKeepsPhaseAndLoadingButAlwaysReplacesTheError) {
    const AuthState failed{AuthPhase::loggedOut, false, QStringLiteral("x")};
    // Arguments left out keep the phase and loading flag, but the error always takes the
    // argument's value, which defaults to none.
    EXPECT_EQ(failed.copyWith(), (AuthState{AuthPhase::loggedOut, false, std::nullopt}));
    EXPECT_EQ(failed.copyWith(AuthPhase::loggedIn), (AuthState{AuthPhase::loggedIn, false, std::nullopt}));
    EXPECT_EQ(failed.copyWith(std::nullopt, true, QStringLiteral("y")), (AuthState{AuthPhase::loggedOut, true, "y"}));
}
