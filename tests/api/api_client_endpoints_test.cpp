// What each optional call makes of the backend's answers, on a scripted backend.
#include "api_client_builder.h"
#include "fake_backend_http.h"
#include "services/backend/api_client.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// Answers by host: the first matching entry of the list.
Answer byHost(std::vector<std::pair<QString, Answer>> answers) {
    // Entries are tried in list order and the first matching host answers. An unscripted host gets
    // a 404 with an empty object, so a stray request looks like a failure rather than a success.
    return [answers](const HttpRequest& request) {
        for (const auto& [host, answer] : answers) {
            if (request.url.host() == host) return answer(request);
        }
        return ScriptedHttp::json(404, Json::object());
    };
}

// The value of a request header, or "" when the request has none.
QByteArray headerValue(const HttpRequest& request, const QByteArray& name) {
    // Header names are compared without regard to case; the first matching header wins, and an
    // empty value stands for a missing header.
    for (const auto& [key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

// One client is shared by every case of a test. Its three probe URLs are listed in order, and the
// probe test relies on that order.
class ApiClientEndpointsTest : public ::testing::Test {
protected:
    ScriptedHttp http;
    VirtualTime time;
    ApiClient client = ApiClientBuilder(http)
                           .time(time, time)
                           .device(QStringLiteral("1"), QStringLiteral("h"))
                           .probeUrls({QStringLiteral("https://p1.test/generate_204"),
                                       QStringLiteral("https://p2.test/generate_204"),
                                       QStringLiteral("https://p3.test/generate_204")})
                           .build();
};

}  // namespace

// A 200 counts only when its body, whether decoded JSON or JSON sent as text, is an object with a
// non-null id. Arrays, plain text, an error status and a transport failure all give nothing.
TEST_F(ApiClientEndpointsTest, AnnouncementCountsOnlyObjectsWithAnId) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<int> id;
    };
    const Case cases[] = {
        {"decoded object", always(ScriptedHttp::json(200, {{"id", 5}, {"title", "t"}})), 5},
        {"object as text", always(ScriptedHttp::text(200, R"({"id": 6, "body": "b"})")), 6},
        {"null id", always(ScriptedHttp::json(200, {{"id", nullptr}})), std::nullopt},
        {"no id", always(ScriptedHttp::json(200, {{"title", "t"}})), std::nullopt},
        {"array", always(ScriptedHttp::json(200, Json::array({1}))), std::nullopt},
        {"not JSON", always(ScriptedHttp::text(200, "maintenance")), std::nullopt},
        {"status 500", always(ScriptedHttp::json(500, {{"id", 7}})), std::nullopt},
        {"no connection", failing(HttpErrorKind::connectionError), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = c.answer;
        // answerNow drives the task to completion, so each case checks a finished result.
        const std::optional<Json> announcement = answerNow(client.fetchAnnouncement(QStringLiteral("tok")));
        ASSERT_EQ(announcement.has_value(), c.id.has_value());
        if (c.id) EXPECT_EQ((*announcement)["id"], *c.id);
    }
}

// The version is always returned as text: the number 2 becomes "2". A null or absent url becomes
// an empty string, while a null or absent version, an error status or a receive time-out gives no
// result at all.
TEST_F(ApiClientEndpointsTest, LatestVersionIsTwoTexts) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<std::pair<QString, QString>> expected;
    };
    const Case cases[] = {
        {"numeric version, no url", always(ScriptedHttp::json(200, {{"version", 2}})), {{"2", ""}}},
        {"object as text", always(ScriptedHttp::text(200, R"({"version":"1.5.0","url":"https://x.test/d"})")),
         {{"1.5.0", "https://x.test/d"}}},
        {"null url", always(ScriptedHttp::json(200, {{"version", "3"}, {"url", nullptr}})), {{"3", ""}}},
        {"null version", always(ScriptedHttp::json(200, {{"version", nullptr}, {"url", "u"}})), std::nullopt},
        {"no version", always(ScriptedHttp::json(200, {{"url", "u"}})), std::nullopt},
        {"status 503", always(ScriptedHttp::json(503, {{"version", "9"}})), std::nullopt},
        {"receive time-out", failing(HttpErrorKind::receiveTimeout), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = c.answer;
        const std::optional<LatestVersion> latest = answerNow(client.fetchLatestVersion());
        ASSERT_EQ(latest.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(latest->version, c.expected->first);
            EXPECT_EQ(latest->url, c.expected->second);
        }
    }
}

// Only failures to connect to the primary host (refused, connect time-out) lead to a second
// request to the fallback host. An empty ip, a missing member, a 500 or a receive time-out end
// after one request with no address.
TEST_F(ApiClientEndpointsTest, ExitAddressFallsBackOnlyWithoutConnectionOnItsOwnClosedClient) {
    const Answer fallbackIp = always(ScriptedHttp::json(200, {{"ip", "203.0.113.9"}}));
    struct Case {
        const char* name;
        Answer primary;
        std::optional<QString> expected;
        int requests;
    };
    const Case cases[] = {
        {"primary answers", always(ScriptedHttp::json(200, {{"ip", "198.51.100.1"}})), QStringLiteral("198.51.100.1"), 1},
        {"answer as text", always(ScriptedHttp::text(200, R"({"ip":"198.51.100.2"})")), QStringLiteral("198.51.100.2"), 1},
        {"primary refused", failing(HttpErrorKind::connectionError), QStringLiteral("203.0.113.9"), 2},
        {"primary connect time-out", failing(HttpErrorKind::connectionTimeout), QStringLiteral("203.0.113.9"), 2},
        {"empty ip, no fallback", always(ScriptedHttp::json(200, {{"ip", ""}})), std::nullopt, 1},
        {"no ip member", always(ScriptedHttp::json(200, {{"addr", "x"}})), std::nullopt, 1},
        {"primary 500", always(ScriptedHttp::json(500, Json::object())), std::nullopt, 1},
        {"primary receive time-out", failing(HttpErrorKind::receiveTimeout), std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = byHost({{QStringLiteral("one.test"), c.primary}, {QStringLiteral("two.test"), fallbackIp}});
        // The client persists across cases, so the sent list is cleared and the counters are
        // recorded as a baseline. If one client exists before the first case, the first
        // fetchExitIp makes the second, and every later case stays at two.
        http.sent.clear();
        const int made = http.clientsMade;
        const int closed = http.clientsClosed;

        EXPECT_EQ(answerNow(client.fetchExitIp()), c.expected);

        ASSERT_EQ(static_cast<int>(http.sent.size()), c.requests);
        // The probes' own client, made once and kept (no new network stack per check); every request
        // asks for its connection to be closed, so nothing pooled from before the tunnel is reused.
        EXPECT_EQ(http.clientsMade, std::max(made, 2));
        EXPECT_EQ(http.clientsClosed, closed);
        for (const auto& sent : http.sent) {
            // Client index 1 is the second client made, the probes' own, as opposed to the client
            // behind the normal requests.
            EXPECT_EQ(sent.client, 1);
            EXPECT_EQ(headerValue(sent.request, "Connection"), "close");
            EXPECT_EQ(sent.request.url.path(), "/ip");
            EXPECT_EQ(sent.request.connectTimeout, Millis(7000));
            EXPECT_EQ(sent.request.receiveTimeout, Millis(10000));
            // The "_" query value is the virtual clock's current time in milliseconds. Virtual
            // time does not advance here, so the expected value is the same for every request.
            EXPECT_EQ(QUrlQuery(sent.request.url).queryItemValue("_"), QString::number(time.now().toMSecsSinceEpoch()));
        }
    }
}

// A status below 400 counts as alive, so 204 and even a 301 end the probe. A 404, 500 or 503 and
// transport errors move on to the next URL; after three failures the result is false.
TEST_F(ApiClientEndpointsTest, ProbeTriesEndpointsInOrderUntilOneAnswersBelow400) {
    const Answer notFound = always(ScriptedHttp::json(404, Json::object()));
    const Answer noContent = always(ScriptedHttp::text(204, QString()));
    struct Case {
        const char* name;
        Answer p1, p2, p3;
        bool expected;
        int requests;
    };
    const Case cases[] = {
        {"first answers 204", noContent, notFound, notFound, true, 1},
        {"all 404", notFound, notFound, notFound, false, 3},
        {"500 moves on", always(ScriptedHttp::json(500, Json::object())), noContent, notFound, true, 2},
        {"no connection, time-out, then a redirect", failing(HttpErrorKind::connectionError),
         failing(HttpErrorKind::receiveTimeout), always(ScriptedHttp::text(301, QString())), true, 3},
        {"404, 404, 503", notFound, notFound, always(ScriptedHttp::json(503, Json::object())), false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = byHost({{"p1.test", c.p1}, {"p2.test", c.p2}, {"p3.test", c.p3}});
        http.sent.clear();
        const int closed = http.clientsClosed;

        EXPECT_EQ(answerNow(client.probeAlive()), c.expected);

        ASSERT_EQ(static_cast<int>(http.sent.size()), c.requests);
        EXPECT_EQ(http.clientsClosed, closed);
        for (int i = 0; i < c.requests; ++i) {
            const HttpRequest& request = http.sent[i].request;
            EXPECT_EQ(http.sent[i].client, 1);  // the probes' own client, the same every time
            EXPECT_EQ(headerValue(request, "Connection"), "close");
            // Hosts must appear in the configured order, p1 first, then p2, then p3.
            EXPECT_EQ(request.url.host(), QStringLiteral("p%1.test").arg(i + 1));
            EXPECT_EQ(request.connectTimeout, Millis(6000));
            EXPECT_EQ(request.receiveTimeout, Millis(6000));
        }
    }
}
