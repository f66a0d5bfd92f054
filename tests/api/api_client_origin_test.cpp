// The origin fallback against real loopback servers: only "no connection" moves on to the fallback.
#include "api_client_builder.h"
#include "fake_backend.h"
#include "services/backend/api_client.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// The five states one origin can be in for a case.
enum class Origin { answers, refuses, stalls, answers500, hangs };

// Holds either the response or the HttpError, so each case can check both from outside the
// coroutine.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<HttpError> error;
};

// Calls getWithToken directly and turns an HttpError into data instead of letting it end the task.
QCoro::Task<Outcome> profile(ApiClient& client) {
    Outcome outcome;
    try {
        outcome.response = co_await client.getWithToken(QStringLiteral("/app/config"), QStringLiteral("tok"));
    } catch (const HttpError& e) {
        outcome.error = e;
    }
    co_return outcome;
}

// Puts one origin into the given state; the stalled listener lives as long as the test needs it.
QString prepare(HttpServer& server, Origin state, std::optional<StalledListener>& stalled) {
    switch (state) {
    case Origin::answers:
        server.answer("GET", "/app/config", ServerReply::json(200, {{"from", server.port()}}));
        break;
    case Origin::refuses:
        server.stopListening();
        break;
    case Origin::stalls:
        // A stalled origin is a separate StalledListener, whose origin replaces the server's; the
        // optional is shared by both calls, and no case stalls both origins.
        stalled.emplace();
        return stalled->origin();
    case Origin::answers500:
        server.answer("GET", "/app/config", ServerReply::json(500, {{"error", "boom"}}));
        break;
    case Origin::hangs: {
        // hang makes the server hold the request without replying.
        ServerReply hang;
        hang.hang = true;
        server.answer("GET", "/app/config", hang);
        break;
    }
    }
    return server.origin();
}

}  // namespace

TEST(ApiClientOriginTest, FallbackOnlyWhenNoConnectionCouldBeMade) {
    struct Case {
        const char* name;
        Origin primary;
        Origin fallback;
        int fallbackRequests;
        std::optional<int> status;            // answered, or failed with this status
        std::optional<HttpErrorKind> failure;  // failed with this kind
    };
    // Refusal and connect time-out on the primary move on to the fallback; a 500 or a receive
    // time-out on the primary is passed on as it is, with no fallback request.
    const Case cases[] = {
        {"primary refused", Origin::refuses, Origin::answers, 1, 200, std::nullopt},
        {"primary connect time-out", Origin::stalls, Origin::answers, 1, 200, std::nullopt},
        {"primary 500", Origin::answers500, Origin::answers, 0, 500, HttpErrorKind::badResponse},
        {"primary receive time-out", Origin::hangs, Origin::answers, 0, std::nullopt, HttpErrorKind::receiveTimeout},
        {"fallback's own failure passes on", Origin::refuses, Origin::answers500, 1, 500, HttpErrorKind::badResponse},
        {"both refused", Origin::refuses, Origin::refuses, 0, std::nullopt, HttpErrorKind::connectionError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBackend backend;
        std::optional<StalledListener> stalled;
        ApiClientSettings settings;
        settings.primary = prepare(backend.primary(), c.primary, stalled);
        settings.fallback = prepare(backend.fallback(), c.fallback, stalled);
        // Short limits keep the stall and hang cases brief: 500 ms to connect, 1000 ms to receive.
        settings.connectTimeout = 500ms;
        settings.receiveTimeout = 1000ms;
        ApiClient client = ApiClientBuilder(backend).settings(settings).build();

        // waitFor runs the event loop in real time until the task ends.
        const Outcome outcome = QCoro::waitFor(profile(client));

        EXPECT_EQ(backend.fallback().count("/app/config"), c.fallbackRequests);
        // A refusing or stalled primary has nothing on its own server to count.
        if (c.primary != Origin::refuses && c.primary != Origin::stalls)
            EXPECT_EQ(backend.primary().count("/app/config"), 1);
        if (!c.failure) {
            ASSERT_TRUE(outcome.response) << outcome.error->what();
            EXPECT_EQ(outcome.response->status, *c.status);
            // In every case that answers, the answer comes from the fallback, identified by its
            // port.
            EXPECT_EQ(std::get<Json>(outcome.response->body)["from"], backend.fallback().port());
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->kind(), *c.failure);
            // The status is compared as an optional: cases with no status expect none.
            EXPECT_EQ(outcome.error->status(), c.status);
        }
    }
}
