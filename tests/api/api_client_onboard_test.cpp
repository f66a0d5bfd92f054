// The free-hour profile: three tries with 1200 ms pauses on the virtual clock, and what a try makes of
// an answer.
#include "api_client_builder.h"
#include "fake_backend_http.h"
#include "log_capture.h"
#include "services/backend/api_client.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

#include <limits>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Fixture: an ApiClient over ScriptedHttp, which answers in-process through http.answer and
// records each request in http.sent, with all waiting on the virtual clock.
class ApiClientOnboardTest : public ::testing::Test {
protected:
    ScriptedHttp http;
    VirtualTime time;
    ApiClient client =
        ApiClientBuilder(http).time(time, time).device(QStringLiteral("1"), QStringLiteral("h")).build();
};

}  // namespace

TEST_F(ApiClientOnboardTest, BackendThatNeverAnswersGivesNothingAfterThreeTriesAndThreePauses) {
    // Every try fails with a receive time-out, so only the pauses move the call forward.
    http.answer = [](const HttpRequest&) -> HttpResponse { throw ScriptedHttp::failure(HttpErrorKind::receiveTimeout); };
    Started call(client.fetchOnboardConfig(QStringLiteral("app-1-2")));

    // Pairs of virtual milliseconds and the requests sent by then: tries start at 0, 1200 and
    // 2400, and at 3599 the call is still waiting out the pause after the third try.
    const std::pair<qint64, int> timeline[] = {{0, 1}, {1199, 1}, {1200, 2}, {2399, 2}, {2400, 3}, {3599, 3}};
    for (const auto& [at, requests] : timeline) {
        // Advancing by the difference from elapsedMs reaches each absolute time in turn.
        time.advance(Millis(at - time.elapsedMs()));
        EXPECT_EQ(static_cast<int>(http.sent.size()), requests) << "at " << at;
        EXPECT_FALSE(call.done()) << "at " << at;
    }
    // At 3600 ms the call ends empty: three tries and three pauses of 1200 ms each.
    time.advance(1ms);  // the pause after the third try ends too
    ASSERT_TRUE(call.done());
    EXPECT_FALSE(call.value());
    EXPECT_EQ(http.sent.size(), 3u);
}

TEST_F(ApiClientOnboardTest, SecondTryAnswersAfterOnePause) {
    int tries = 0;
    http.answer = [&tries](const HttpRequest&) {
        // The first answer has no config, which counts as a failed try; the second carries an
        // object config.
        return ++tries == 1 ? ScriptedHttp::json(200, {{"status", "busy"}})
                            : ScriptedHttp::json(200, {{"config", {{"outbounds", Json::array()}}}});
    };
    Started call(client.fetchOnboardConfig(QStringLiteral("app-1-2")));
    // The first try has already been answered and the call is now in its 1200 ms pause.
    EXPECT_FALSE(call.done());
    time.advance(1199ms);
    EXPECT_FALSE(call.done());
    time.advance(1ms);
    ASSERT_TRUE(call.done());
    ASSERT_TRUE(call.value());
    EXPECT_EQ(call.value()->config, QStringLiteral(R"({"outbounds":[]})"));
    // With no seconds_left in the answer, 3600 is used.
    EXPECT_EQ(call.value()->secondsLeft, 3600);
    // No timer is left behind once the call has ended.
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST_F(ApiClientOnboardTest, OneTryReadsConfigAndSecondsLeft) {
    struct Case {
        const char* name;
        HttpResponse answer;
        std::optional<std::pair<QString, qint64>> expected;
    };
    // An object config is written back compactly with key order and non-ASCII text kept, a text
    // config is kept verbatim, 120.9 is truncated to 120, null or absent seconds give 3600, and a
    // JSON body served as text is still parsed.
    const Case cases[] = {
        {"config object, no seconds", ScriptedHttp::json(200, {{"config", {{"b", 1}, {"a", "é"}}}}),
         {{QStringLiteral(R"({"b":1,"a":"é"})"), 3600}}},
        {"config text kept as it is", ScriptedHttp::json(200, {{"config", "{ \"x\": 1 }"}, {"seconds_left", 60}}),
         {{QStringLiteral("{ \"x\": 1 }"), 60}}},
        {"fraction truncated", ScriptedHttp::json(200, {{"config", "c"}, {"seconds_left", 120.9}}), {{"c", 120}}},
        {"null seconds", ScriptedHttp::json(200, {{"config", "c"}, {"seconds_left", nullptr}}), {{"c", 3600}}},
        {"object as text", ScriptedHttp::text(200, R"({"config":"c","seconds_left":5})"), {{"c", 5}}},
        {"seconds as text is an error", ScriptedHttp::json(200, {{"config", "c"}, {"seconds_left", "60"}}), std::nullopt},
        {"null config", ScriptedHttp::json(200, {{"config", nullptr}}), std::nullopt},
        {"status 500", ScriptedHttp::json(500, {{"config", "c"}}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.sent.clear();
        // The lambda holds c by reference, which stays valid for this iteration of the loop.
        http.answer = [&c](const HttpRequest&) { return c.answer; };
        Started call(client.fetchOnboardConfig(QStringLiteral("app-7-8")));
        // Successful cases end without moving the clock, after exactly one request.
        if (c.expected) {
            ASSERT_TRUE(call.done());
            ASSERT_TRUE(call.value());
            EXPECT_EQ(call.value()->config, c.expected->first);
            EXPECT_EQ(call.value()->secondsLeft, c.expected->second);
            EXPECT_EQ(http.sent.size(), 1u);
        } else {
            // A failed try leaves the call pending; 3600 ms covers all three pauses, which makes
            // three requests.
            EXPECT_FALSE(call.done());
            time.advance(3600ms);
            ASSERT_TRUE(call.done());
            EXPECT_FALSE(call.value());
            EXPECT_EQ(http.sent.size(), 3u);
        }
    }
}

TEST_F(ApiClientOnboardTest, SecondsLeftBeyondTheWholeNumbersIsAnError) {
    struct Case {
        Json seconds;
        std::optional<qint64> expected;  // none: the try fails
    };
    // Values outside qint64 fail the try: 2^64−1, 2^63, 9.3e18, 1e300, −1e19 and infinity;
    // in-range values are kept, with −0.5 truncated toward zero to 0.
    const Case cases[] = {
        {Json(std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {Json(9223372036854775808ULL), std::nullopt},
        {Json(9.3e18), std::nullopt},
        {Json(1e300), std::nullopt},
        {Json(-1e19), std::nullopt},
        {Json(std::numeric_limits<double>::infinity()), std::nullopt},
        {Json(9223372036854775807LL), 9223372036854775807LL},
        {Json(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::min()},
        {Json(-9.2e18), -9200000000000000000LL},
        {Json(-0.5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds.dump());
        http.sent.clear();
        http.answer = [&c](const HttpRequest&) { return ScriptedHttp::json(200, {{"config", "c"}, {"seconds_left", c.seconds}}); };
        Started call(client.fetchOnboardConfig(QStringLiteral("app-7-8")));
        // The full 3600 ms in every case lets failing calls finish; successful ones were already
        // done after their first try.
        time.advance(3600ms);
        ASSERT_TRUE(call.done());
        if (c.expected) {
            ASSERT_TRUE(call.value());
            EXPECT_EQ(call.value()->secondsLeft, *c.expected);
        } else {
            EXPECT_FALSE(call.value());
            EXPECT_EQ(http.sent.size(), 3u);
        }
    }
}

TEST_F(ApiClientOnboardTest, TryPostsTheIdentifierWithoutAuthorizationAndUsesTheFallbackOrigin) {
    http.answer = [](const HttpRequest& request) {
        // The primary refuses the connection, so the second request within the same try goes to
        // the fallback origin.
        if (request.url.host() == "one.test") throw ScriptedHttp::failure(HttpErrorKind::connectionError);
        return ScriptedHttp::json(200, {{"config", "c"}});
    };
    Started call(client.fetchOnboardConfig(QStringLiteral("app-7-8")));
    ASSERT_TRUE(call.done());
    ASSERT_TRUE(call.value());
    ASSERT_EQ(http.sent.size(), 2u);
    const HttpRequest& request = http.sent.back().request;
    EXPECT_EQ(request.url.toString(), "https://two.test/app/onboard");
    EXPECT_EQ(request.method, "POST");
    // The body holds only the identifier, under "hwid".
    EXPECT_EQ(request.json, (Json{{"hwid", "app-7-8"}}));
    // No header of any letter case may be named Authorization.
    for (const auto& [name, value] : request.headers) EXPECT_NE(name.toLower(), "authorization");
}

TEST_F(ApiClientOnboardTest, EachTryReportsToTheDebugOutput) {
    // LogCapture collects the debug output written while it lives.
    LogCapture log;
    int tries = 0;
    // Try one answers without config, try two times out, try three answers a JSON object as text.
    http.answer = [&tries](const HttpRequest&) -> HttpResponse {
        ++tries;
        if (tries == 1) return ScriptedHttp::json(200, {{"status", "busy"}, {"retry", true}});
        if (tries == 2) throw ScriptedHttp::failure(HttpErrorKind::receiveTimeout);
        return ScriptedHttp::text(200, R"({"config":"c"})");
    };
    Started call(client.fetchOnboardConfig(QStringLiteral("app-7-8")));
    // 2400 ms covers the two pauses, so the third try answers and the call ends.
    time.advance(2400ms);
    ASSERT_TRUE(call.done());

    const QString output = log.all();
    EXPECT_TRUE(output.contains("[onboard] try1 status=200 type=object")) << output.toStdString();
    // A map without config is logged with its keys in order.
    EXPECT_TRUE(output.contains("[onboard] try1 no config (map=status, retry)")) << output.toStdString();
    EXPECT_TRUE(output.contains("[onboard] try2 error: receive time-out")) << output.toStdString();
    EXPECT_TRUE(output.contains("[onboard] try3 status=200 type=text")) << output.toStdString();
}
