// What the control API client makes of the core's answers, on scripted answers.
#include "build_constants.h"
#include "connection/clash_api_service.h"
#include "fake_backend_http.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// "/proxies" as the core sends it: JSON as plain text.
Answer proxies(Json map) {
    // The body is text, not decoded JSON, so the service must parse it itself; other cases use
    // ScriptedHttp::json for a decoded answer.
    return always(ScriptedHttp::text(200, QString::fromStdString(Json{{"proxies", std::move(map)}}.dump())));
}
// A group is its type plus the tag in now; a node has only a type, VLESS unless given, and no now.
Json group(const char* type, Json now) { return Json{{"type", type}, {"now", std::move(now)}}; }
Json node(const char* type = "VLESS") { return Json{{"type", type}}; }

class ClashApiServiceTest : public ::testing::Test {
protected:
    ScriptedHttp http;
    // No secret getter is passed, so requests from this fixture carry no headers.
    ClashApiService service{http.factory(), QStringLiteral("http://127.0.0.1:9090")};
};

}  // namespace

TEST_F(ClashApiServiceTest, GroupsAreFoundByTypeInAnyCaseFirstInOrder) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<QString> selector;
        std::optional<QString> automatic;
    };
    // Types match in any letter case, and the first selector and the first URL-test group in the
    // map win; a Fallback group such as GLOBAL counts as neither. Entries that are not objects and
    // types that are not text give nothing, as do a proxies member that is not an object, a body
    // that is not JSON, status 401 or 500 even with a usable body, and any transport failure.
    const Case cases[] = {
        {"the core's own spelling",
         proxies({{"GLOBAL", group("Fallback", "proxy")}, {"proxy", group("Selector", "auto")},
                  {"auto", group("URLTest", "a")}, {"a", node()}}),
         "proxy", "auto"},
        {"upper and odd case", proxies({{"x", group("SELECTOR", "y")}, {"y", group("urlTest", "")}}), "x", "y"},
        {"first of each in order",
         proxies({{"s1", group("selector", "n")}, {"u1", group("urltest", "n")}, {"s2", group("selector", "n")},
                  {"u2", group("urltest", "n")}}),
         "s1", "u1"},
        {"entries that are not objects are skipped",
         proxies({{"odd", "selector"}, {"list", Json::array({"urltest"})}, {"s", group("selector", "n")}}), "s",
         std::nullopt},
        {"a type that is not text never matches", proxies({{"n", {{"type", 5}}}, {"s", {{"now", "n"}}}}), std::nullopt,
         std::nullopt},
        {"decoded JSON answer", always(ScriptedHttp::json(200, {{"proxies", {{"s", group("Selector", "n")}}}})), "s",
         std::nullopt},
        {"no groups", proxies({{"a", node()}, {"d", node("Direct")}}), std::nullopt, std::nullopt},
        {"proxies not an object", always(ScriptedHttp::json(200, {{"proxies", Json::array()}})), std::nullopt,
         std::nullopt},
        {"no proxies member", always(ScriptedHttp::json(200, {{"message", "x"}})), std::nullopt, std::nullopt},
        {"body not JSON", always(ScriptedHttp::text(200, "404 page not found")), std::nullopt, std::nullopt},
        {"status 401 with a usable body",
         always(ScriptedHttp::json(401, {{"proxies", {{"s", group("Selector", "n")}}}})), std::nullopt, std::nullopt},
        {"status 500", always(ScriptedHttp::json(500, Json::object())), std::nullopt, std::nullopt},
        {"refused", failing(HttpErrorKind::connectionError), std::nullopt, std::nullopt},
        {"no answer in time", failing(HttpErrorKind::receiveTimeout), std::nullopt, std::nullopt},
        {"malformed JSON answer", failing(HttpErrorKind::other), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = c.answer;
        // Both lookups read the same scripted answer, so each row checks the selector and the
        // automatic group from one map.
        EXPECT_EQ(answerNow(service.selectorTag()), c.selector);
        EXPECT_EQ(answerNow(service.autoGroupTag()), c.automatic);
    }
}

TEST_F(ClashApiServiceTest, CurrentNodeFollowsNowDownToAPlainNode) {
    struct Case {
        const char* name;
        Json map;
        std::optional<QString> expected;
    };
    // Starting from the selector, or from the automatic group when there is none, the service
    // follows now. If now names a tag that is missing, not an object or a node, that tag is the
    // answer; a now that is absent or not text gives the group itself; an empty now gives nothing.
    // Each hop counts, and after six it stops: the cycle s, u1, u2, s, u1, u2, s ends on s, and
    // the chain from s to g6 is six hops and ends on g6.
    const Case cases[] = {
        {"selector on the automatic group",
         {{"GLOBAL", group("Fallback", "proxy")}, {"proxy", group("Selector", "auto")}, {"auto", group("URLTest", "b")},
          {"a", node()}, {"b", node()}},
         "b"},
        {"selector on a node", {{"proxy", group("Selector", "a")}, {"auto", group("URLTest", "b")}, {"a", node()}}, "a"},
        {"without a selector the automatic group", {{"auto", group("URLTest", "b")}, {"b", node()}}, "b"},
        {"now names a missing tag", {{"proxy", group("Selector", "gone")}}, "gone"},
        {"now names an entry that is not an object", {{"proxy", group("Selector", "odd")}, {"odd", 7}}, "odd"},
        {"a node whose now is null", {{"proxy", group("Selector", "a")}, {"a", {{"type", "VLESS"}, {"now", nullptr}}}},
         "a"},
        {"automatic group before its first test", {{"proxy", group("Selector", "auto")}, {"auto", group("URLTest", "")}},
         std::nullopt},
        {"selector naming nothing yet", {{"proxy", group("Selector", "")}}, std::nullopt},
        {"now that is not text", {{"proxy", group("Selector", 3)}}, "proxy"},
        {"group without now", {{"proxy", {{"type", "Selector"}}}}, "proxy"},
        {"three groups in a cycle stop after six steps",
         {{"s", group("Selector", "u1")}, {"u1", group("URLTest", "u2")}, {"u2", group("URLTest", "s")}}, "s"},
        {"a chain longer than six steps stops at the sixth group",
         {{"s", group("Selector", "g1")}, {"g1", group("URLTest", "g2")}, {"g2", group("URLTest", "g3")},
          {"g3", group("URLTest", "g4")}, {"g4", group("URLTest", "g5")}, {"g5", group("URLTest", "g6")},
          {"g6", group("URLTest", "g7")}, {"g7", group("URLTest", "n")}, {"n", node()}},
         "g6"},
        {"a chain of six steps reaches its node",
         {{"s", group("Selector", "g1")}, {"g1", group("URLTest", "g2")}, {"g2", group("URLTest", "g3")},
          {"g3", group("URLTest", "g4")}, {"g4", group("URLTest", "g5")}, {"g5", group("URLTest", "n")}, {"n", node()}},
         "n"},
        {"no groups", {{"a", node()}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.sent.clear();
        http.answer = proxies(c.map);
        EXPECT_EQ(answerNow(service.currentNodeTag()), c.expected);
        // The whole chain is resolved from one /proxies answer: one request per lookup, however
        // many hops.
        EXPECT_EQ(http.sent.size(), 1u);
    }
    // A failed request leaves nothing to follow, so the lookup gives nothing.
    http.answer = failing(HttpErrorKind::connectionError);
    EXPECT_EQ(answerNow(service.currentNodeTag()), std::nullopt);
}

TEST_F(ClashApiServiceTest, RequestsCarryTheirMethodPathBodyAndTimeOuts) {
    // One answer serves all three calls; only the requests are checked here.
    http.answer = always(ScriptedHttp::json(200, {{"delay", 1}}));
    answerNow(service.selectorTag());
    answerNow(service.selectOutbound(QStringLiteral("proxy"), QStringLiteral("node b")));
    answerNow(service.nodeDelay(QStringLiteral("node-a")));
    ASSERT_EQ(http.sent.size(), 3u);

    const HttpRequest& list = http.sent[0].request;
    EXPECT_EQ(list.method, "GET");
    EXPECT_EQ(list.url.toEncoded(), "http://127.0.0.1:9090/proxies");
    EXPECT_TRUE(list.headers.isEmpty());
    // Control calls get 2 s to connect and 2 s to answer.
    EXPECT_EQ(list.connectTimeout, 2000ms);
    EXPECT_EQ(list.receiveTimeout, 2000ms);

    const HttpRequest& select = http.sent[1].request;
    EXPECT_EQ(select.method, "PUT");
    EXPECT_EQ(select.url.toEncoded(), "http://127.0.0.1:9090/proxies/proxy");
    // The selector's tag goes in the path; the node's tag goes in the body as it is, space
    // included.
    EXPECT_EQ(select.json, (Json{{"name", "node b"}}));
    EXPECT_EQ(select.connectTimeout, 2000ms);
    EXPECT_EQ(select.receiveTimeout, 2000ms);

    const HttpRequest& delay = http.sent[2].request;
    EXPECT_EQ(delay.method, "GET");
    EXPECT_EQ(delay.url.path(QUrl::FullyEncoded), "/proxies/node-a/delay");
    const QUrlQuery query(delay.url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded), QString::fromUtf8(build::delayTestUrl));
    // The core's own test gets 5000 ms, and the client's 8 s receive time-out is longer, so an
    // answer the core gives at the end of its test still arrives in time.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("timeout")), "5000");
    EXPECT_EQ(delay.connectTimeout, 2000ms);
    EXPECT_EQ(delay.receiveTimeout, 8000ms);
    // The control transport and the delay tests' own.
    EXPECT_EQ(http.sent[0].client, http.sent[1].client);
    EXPECT_NE(http.sent[2].client, http.sent[0].client);
}

// Each core start has a secret of its own: every request carries the one of the core running now.
TEST(ClashApiServiceSecretTest, EveryRequestCarriesTheSecretOfTheCoreNowRunning) {
    ScriptedHttp http;
    QString secret = QStringLiteral("first");
    // The getter is called for every request and captures secret by reference, so changing the
    // text changes the header of later requests.
    ClashApiService service{http.factory(), QStringLiteral("http://127.0.0.1:9090"), [&secret] { return secret; }};
    http.answer = always(ScriptedHttp::json(200, {{"delay", 1}}));
    answerNow(service.selectorTag());
    answerNow(service.selectOutbound(QStringLiteral("proxy"), QStringLiteral("a")));
    answerNow(service.nodeDelay(QStringLiteral("a")));
    secret = QStringLiteral("second");
    answerNow(service.currentNodeTag());
    // An empty secret means no Authorization header at all, not an empty bearer.
    secret.clear();
    answerNow(service.currentNodeTag());
    ASSERT_EQ(http.sent.size(), 5u);
    const HttpHeaders first{{"Authorization", "Bearer first"}};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(http.sent[i].request.headers, first) << i;
    EXPECT_EQ(http.sent[3].request.headers, (HttpHeaders{{"Authorization", "Bearer second"}}));
    EXPECT_TRUE(http.sent[4].request.headers.isEmpty());
}

TEST_F(ClashApiServiceTest, TagsInPathsAreEncodedAsOneUriComponent) {
    struct Case {
        QString tag;
        QByteArray encoded;
    };
    // Only letters, digits and -_.!~*'() stay literal; space, brackets, multi-byte UTF-8 and
    // /?#%&=+: are percent-encoded, so no tag can add a path segment, start a query or fragment,
    // or be read as an escape. Москва, for example, becomes its twelve UTF-8 bytes, each one
    // escaped.
    const Case cases[] = {
        {QStringLiteral("Germany (Frankfurt)"), "Germany%20(Frankfurt)"},
        {QStringLiteral("node [2]"), "node%20%5B2%5D"},
        {QStringLiteral("🇩🇪 Berlin"), "%F0%9F%87%A9%F0%9F%87%AA%20Berlin"},
        {QStringLiteral("Москва"), "%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0"},
        {QStringLiteral("a/b?c#d%e&f=g+h:i"), "a%2Fb%3Fc%23d%25e%26f%3Dg%2Bh%3Ai"},
        {QStringLiteral("Az09-_.!~*'()"), "Az09-_.!~*'()"},
    };
    http.answer = always(ScriptedHttp::json(200, {{"delay", 1}}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        http.sent.clear();
        answerNow(service.selectOutbound(c.tag, c.tag));
        answerNow(service.nodeDelay(c.tag));
        ASSERT_EQ(http.sent.size(), 2u);
        EXPECT_EQ(http.sent[0].request.url.path(QUrl::FullyEncoded), "/proxies/" + c.encoded);
        EXPECT_EQ(http.sent[0].request.json, (Json{{"name", c.tag.toStdString()}}));  // the body as it is
        EXPECT_EQ(http.sent[1].request.url.path(QUrl::FullyEncoded), "/proxies/" + c.encoded + "/delay");
    }
}

TEST_F(ClashApiServiceTest, SelectionHoldsOnlyWhenTheCoreAnswersBelow300) {
    struct Case {
        const char* name;
        Answer answer;
        bool expected;
    };
    // Statuses 200 and 204 count as success; 300, 400, 404 and 500 do not, whatever message the
    // core adds, and a refused, unconnected or unanswered request is false as well.
    const Case cases[] = {
        {"204 as the core answers", always(ScriptedHttp::text(204, QString())), true},
        {"200", always(ScriptedHttp::json(200, Json::object())), true},
        {"not a member", always(ScriptedHttp::json(400, {{"message", "Selector update error: not found"}})), false},
        {"not a selector", always(ScriptedHttp::json(400, {{"message", "Must be a Selector"}})), false},
        {"unknown group", always(ScriptedHttp::json(404, {{"message", "Resource not found"}})), false},
        {"300", always(ScriptedHttp::text(300, QString())), false},
        {"500", always(ScriptedHttp::json(500, Json::object())), false},
        {"refused", failing(HttpErrorKind::connectionError), false},
        {"no connection in time", failing(HttpErrorKind::connectionTimeout), false},
        {"no answer in time", failing(HttpErrorKind::receiveTimeout), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = c.answer;
        EXPECT_EQ(answerNow(service.selectOutbound(QStringLiteral("proxy"), QStringLiteral("node-b"))), c.expected);
    }
}

TEST_F(ClashApiServiceTest, DelayIsAnIntegerMemberOfTheAnswer) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<int> expected;
    };
    // The value must be a JSON integer from zero up to the int range: text, fractions, -1 and
    // 4294967296 (past int's 2147483647) give nothing, as do error statuses with a message and a
    // body that is an array. A text body that holds JSON, such as {"delay": 45}, is read.
    const Case cases[] = {
        {"integer", always(ScriptedHttp::json(200, {{"delay", 123}})), 123},
        {"zero", always(ScriptedHttp::json(200, {{"delay", 0}})), 0},
        {"JSON as text", always(ScriptedHttp::text(200, R"({"delay": 45})")), 45},
        {"a number as text", always(ScriptedHttp::json(200, {{"delay", "123"}})), std::nullopt},
        {"a fraction", always(ScriptedHttp::json(200, {{"delay", 12.5}})), std::nullopt},
        {"below zero", always(ScriptedHttp::json(200, {{"delay", -1}})), std::nullopt},
        {"beyond an int", always(ScriptedHttp::json(200, {{"delay", 4294967296LL}})), std::nullopt},
        {"a message instead", always(ScriptedHttp::json(200, {{"message", "timeout"}})), std::nullopt},
        {"the core's time-out", always(ScriptedHttp::json(504, {{"message", "Timeout"}})), std::nullopt},
        {"the core's failure",
         always(ScriptedHttp::json(503, {{"message", "An error occurred in the delay test"}})), std::nullopt},
        {"body not JSON", always(ScriptedHttp::text(200, "delay: 5")), std::nullopt},
        {"an array", always(ScriptedHttp::json(200, Json::array({{{"delay", 5}}}))), std::nullopt},
        {"refused", failing(HttpErrorKind::connectionError), std::nullopt},
        {"no answer within 8 s", failing(HttpErrorKind::receiveTimeout), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http.answer = c.answer;
        EXPECT_EQ(answerNow(service.nodeDelay(QStringLiteral("node-a"))), c.expected);
    }
}

namespace {

// Answers every request after a pause on virtual time, and counts what is on the wire meanwhile.
class PausedTransport final : public HttpTransport {
public:
    // Both counters belong to the test and are shared by every transport the factory makes.
    PausedTransport(Timers& timers, int& onWire, int& sent) : _timers(timers), _onWire(onWire), _sent(sent) {}
    QCoro::Task<HttpResponse> send(HttpRequest) override {
        // After the pause, only this local reference and the frame's own state are used, so the
        // resumed coroutine reads nothing from the transport object; the counter belongs to the
        // test and outlives the service.
        int& onWire = _onWire;
        ++onWire;
        ++_sent;
        // Nothing answers until the test advances virtual time by 100 ms.
        co_await _timers.sleep(100ms);
        --onWire;
        co_return ScriptedHttp::json(200, {{"delay", 10}});
    }
    // There is nothing to release; sends end on their own after the pause.
    void close() override {}

private:
    Timers& _timers;
    int& _onWire;
    int& _sent;
};

}  // namespace

TEST(ClashApiServiceQueueTest, DelayTestsGoOutSixAtATimeInOrderAndEndEmptyWhenTheServiceGoes) {
    VirtualTime time;
    int onWire = 0;
    int sent = 0;
    auto service = std::make_unique<ClashApiService>(
        [&] { return std::make_unique<PausedTransport>(time, onWire, sent); }, QStringLiteral("http://127.0.0.1:9090"));

    std::vector<Started<std::optional<int>>> calls;
    for (int i = 0; i < 15; ++i) calls.emplace_back(service->nodeDelay(QString::number(i)));
    // Six of the fifteen are on the wire at once; the other nine wait in the service.
    EXPECT_EQ(onWire, ClashApiService::delayTestsAtOnce);
    // The other calls are held back before they are sent, so their time-outs have not begun.
    EXPECT_EQ(sent, 6);
    // The first six answer together; the next six go out at once.
    time.advance(100ms);
    // After one pause the first six are done, calls 6 to 11 are sent, and calls 12 to 14 still
    // wait.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(calls[i].done(), i < 6) << i;
    EXPECT_EQ(calls[0].value(), 10);
    EXPECT_EQ(sent, 12);
    // A control call does not wait behind them.
    Started<std::optional<QString>> selector(service->selectorTag());
    // The count rises to 13 at once, while six delay tests are on the wire.
    EXPECT_EQ(sent, 13);

    // Gone with six delay tests on the wire and three waiting: the waiting ones end at once, the
    // others when their answers come, all empty.
    service.reset();
    // Calls 12 to 14 were never sent and end empty as soon as the service is gone.
    for (int i = 12; i < 15; ++i) {
        ASSERT_TRUE(calls[i].done()) << i;
        EXPECT_EQ(calls[i].value(), std::nullopt);
    }
    time.advance(100ms);
    // Calls 6 to 11 end when their transport answers, and they end empty even though it answers
    // 10.
    for (int i = 6; i < 12; ++i) {
        ASSERT_TRUE(calls[i].done()) << i;
        EXPECT_EQ(calls[i].value(), std::nullopt);
    }
    EXPECT_TRUE(selector.done());
    // Still 13, so the three waiting calls never reached the wire after the reset.
    EXPECT_EQ(sent, 13);
}
