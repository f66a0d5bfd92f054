// What a hostile or broken backend can send, against real loopback servers: answers nested too deep,
// redirections to another origin, answers larger than their kind allows.
#include "fake_backend.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "services/account/config_service.h"
#include "services/account/secure_storage_service.h"
#include "services/backend/api_client.h"
#include "services/backend/qt_http_transport.h"
#include "virtual_time.h"

#include <QCoro/QCoroTask>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// The bearer token passed to every call in this file that takes one.
const QString token = QStringLiteral("tk-hostile-9d2e");

// Runs a call to its end with the network live and the client's virtual time moving twenty times faster
// than real time, so that pauses between tries pass quickly. Rethrows the call's error.
template <class T>
T settle(QCoro::Task<T> task, VirtualTime& time) {
    // State shared between the driving coroutine and the polling loop below; held through a
    // shared_ptr so the coroutine frame and this function both keep it alive however their
    // lifetimes end.
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    // The task and the state are parameters, not captures: a coroutine lambda's captures live in
    // the closure object, which dies at the end of this statement, while parameters are moved into
    // the coroutine frame.
    auto run = [](QCoro::Task<T> task, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            state->value = co_await std::move(task);
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    };
    // The task this returns is not kept; the loop learns that the call ended only through
    // state->done.
    run(std::move(task), state);
    // Each round gives Qt 5 ms of real time to serve the loopback sockets, then moves the virtual
    // clock by 100 ms, twenty times the real step, so pauses measured on the virtual clock pass
    // quickly.
    while (!state->done) {
        QTest::qWait(5);
        time.advance(100ms);
    }
    // After an error the optional stays empty, so the rethrow must come before the dereference on
    // the next line.
    if (state->error) std::rethrow_exception(state->error);
    return std::move(*state->value);
}

// Fixture: a FakeBackend with a primary and a fallback origin, an ApiClient over a real
// QtHttpTransport, and a ConfigService on top of it whose cache goes to the fake keychain.
class ApiClientHostileTest : public ::testing::Test {
protected:
    ApiClientHostileTest() {
        // The third field holds a single URL, /generate_204 on the primary, which the redirect
        // test expects to be asked exactly once.
        ApiClientSettings settings{backend.primaryOrigin(), backend.fallbackOrigin(),
                                   {backend.primaryOrigin() + QStringLiteral("/generate_204")}};
        // The same VirtualTime fills both time parameters, and each transport comes from this
        // factory.
        api = std::make_unique<ApiClient>([] { return std::make_unique<QtHttpTransport>(); },
                                          std::make_shared<FakePreferences>(), time, time,
                                          DeviceFacts::fromSystem(), settings);
        // ConfigService is given the fake backend's public key, and its storage is the
        // SecureStorageService over the fake keychain.
        config = std::make_unique<ConfigService>(*api, storage, time, backend.publicKeyBase64());
    }

    // The empty method string registers the reply for any method; /generate_204 is not among these
    // paths and keeps whatever reply it already has.
    void serveEverywhere(const ServerReply& reply) {
        for (const char* path : {"/app/config", "/app/announcement", "/app/version", "/app/onboard", "/ip"}) {
            backend.primary().answer("", QString::fromLatin1(path), reply);
        }
    }

    // Every call through the client: the profile's failure text, or "" for each call that answered nothing.
    QStringList everyCall() {
        QStringList outcomes;
        try {
            // fetchConfig reports failure by throwing, so its message is what gets recorded; on
            // success only a fixed line is added.
            settle(config->fetchConfig(token), time);
            outcomes << QStringLiteral("profile answered");
        } catch (const std::exception& e) {
            outcomes << QString::fromUtf8(e.what());
        }
        // The other calls report only whether they returned something, so a call that fails adds
        // no line at all.
        if (settle(api->fetchAnnouncement(token), time)) outcomes << QStringLiteral("announcement answered");
        if (settle(api->fetchLatestVersion(), time)) outcomes << QStringLiteral("version answered");
        if (settle(api->fetchOnboardConfig(QStringLiteral("app-1-2")), time)) outcomes << QStringLiteral("free hour answered");
        if (settle(api->fetchExitIp(), time)) outcomes << QStringLiteral("exit address answered");
        if (settle(api->probeAlive(), time)) outcomes << QStringLiteral("probe answered");
        return outcomes;
    }

    // All members are constructed before the constructor body runs, so backend, time and storage
    // exist when api and config are made there; storage must be declared after keychain, which it
    // is built from.
    FakeBackend backend;
    VirtualTime time;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    SecureStorageService storage{keychain};
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ConfigService> config;
};

}  // namespace

TEST_F(ApiClientHostileTest, AnswerNestedTooDeepIsMalformedEverywhere) {
    // 160 KB of nesting: building, copying or writing it back would overflow the stack.
    const std::string deep = "{\"config\":" + std::string(80000, '[') + std::string(80000, ']') + "}";
    // The deep body is 80000 opening and 80000 closing brackets inside {"config":...}, 160011
    // bytes in all, served to every path as JSON.
    serveEverywhere(ServerReply::text(200, QByteArray::fromStdString(deep), "application/json"));
    // A cached profile in the keychain shows that fetchConfig does not fall back to the cache on a
    // malformed answer.
    keychain->items.insert(QString::fromLatin1(SecureStorageService::configKey), QStringLiteral("{\"cached\":true}"));
    const QStringList outcomes = everyCall();
    // A single outcome means every call other than the profile answered nothing; the joined list
    // is printed if the count is wrong.
    ASSERT_EQ(outcomes.size(), 1) << outcomes.join('\n').toStdString();
    // A malformed profile is a format error, not a reason to answer the cache.
    EXPECT_EQ(outcomes.first(), QStringLiteral("Malformed profile: JSON nested too deep at byte 265"));

    // The same text without a JSON content type is only parsed where an object is looked for.
    serveEverywhere(ServerReply::text(200, QByteArray::fromStdString(deep), "text/plain"));
    // Under text/plain the other calls still answer nothing, and the profile fails with the same
    // message and byte position as before.
    EXPECT_EQ(everyCall(), QStringList{"Malformed profile: JSON nested too deep at byte 265"});
}

TEST_F(ApiClientHostileTest, RedirectionToAnotherOriginTakesNoHeadersThere) {
    // The fallback answers 204 to any request, so any request reaching it would be recorded there.
    backend.fallback().setFallback([](const ServerRequest&) { return ServerReply::empty(204); });
    ServerReply redirect = ServerReply::empty(302);
    redirect.headers = {{"Location", (backend.fallbackOrigin() + QStringLiteral("/collect")).toUtf8()}};
    // Every path, and the probe on the next line, answers 302 with a Location on the fallback
    // origin.
    serveEverywhere(redirect);
    backend.primary().answer("GET", "/generate_204", redirect);
    // Only the profile adds a line, and its text is the same one the size-limit test expects for
    // an over-limit profile: the redirect is not followed to the other origin.
    EXPECT_EQ(everyCall(), QStringList{"Нет связи с сервером"});
    // The fallback saw no request at all: neither the redirect target nor the origin fallback was
    // used.
    EXPECT_TRUE(backend.fallback().requests().empty());
    // Every call reached the primary origin and stopped there.
    EXPECT_EQ(backend.primary().count("/app/config"), 1);
    EXPECT_EQ(backend.primary().count("/generate_204"), 1);
}

TEST_F(ApiClientHostileTest, EachKindOfAnswerHasItsOwnSizeLimit) {
    // padded adds a "padding" string of the given length, so each body is slightly larger than the
    // size named in its case.
    const auto padded = [](Json object, qint64 size) {
        object["padding"] = std::string(static_cast<std::size_t>(size), 'p');
        return ServerReply::json(200, object);
    };
    const Json subscription = FakeBackend::activeSubscription();
    struct Case {
        const char* path;
        ServerReply reply;
        bool answered;
    };
    // Pairs just under and over each limit: profile and free hour between 3 and 5 MiB, version
    // between 60 and 100 KiB, exit address between 10 and 20 KiB; an announcement is already
    // refused at 100 KiB.
    const Case cases[] = {
        {"/app/config", padded(backend.signedProfile("{}", subscription, Json::array()), 3 * 1024 * 1024), true},
        {"/app/config", padded(backend.signedProfile("{}", subscription, Json::array()), 5 * 1024 * 1024), false},
        {"/app/onboard", padded({{"config", "{}"}}, 3 * 1024 * 1024), true},
        {"/app/onboard", padded({{"config", "{}"}}, 5 * 1024 * 1024), false},
        {"/app/version", padded({{"version", "1.2"}}, 60 * 1024), true},
        {"/app/version", padded({{"version", "1.2"}}, 100 * 1024), false},
        {"/app/announcement", padded({{"id", 3}}, 100 * 1024), false},
        {"/ip", padded({{"ip", "203.0.113.9"}}, 10 * 1024), true},
        {"/ip", padded({{"ip", "203.0.113.9"}}, 20 * 1024), false},
    };
    for (const Case& c : cases) {
        // The trace shows the path and the real body length, padding and object included.
        SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.reply.body.size()));
        // Each case replaces the reply for its own path only; the other paths keep their earlier
        // replies.
        backend.primary().answer("", QString::fromLatin1(c.path), c.reply);
        // With the cache emptied, a profile can only count as answered if it came from this reply.
        keychain->items.clear();
        const QString path = QString::fromLatin1(c.path);
        bool answered = false;
        if (path == "/app/config") {
            try {
                // A refused profile throws rather than returning empty, so answered stays false
                // and the catch checks the text.
                answered = !settle(config->fetchConfig(token), time).config.isEmpty();
            } catch (const ConfigException& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Нет связи с сервером"));
            }
        } else if (path == "/app/onboard") {
            answered = settle(api->fetchOnboardConfig(QStringLiteral("app-1-2")), time).has_value();
        } else if (path == "/app/version") {
            answered = settle(api->fetchLatestVersion(), time).has_value();
        } else if (path == "/app/announcement") {
            answered = settle(api->fetchAnnouncement(token), time).has_value();
        } else {
            // The remaining path is /ip.
            answered = settle(api->fetchExitIp(), time).has_value();
        }
        EXPECT_EQ(answered, c.answered);
    }
}
