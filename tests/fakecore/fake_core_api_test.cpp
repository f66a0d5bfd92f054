// The fake core's control API: statuses, bodies and group behaviour of the real one.

#include "fake_core/fake_core_harness.h"
#include "fake_core/traffic_reader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <future>
#include <regex>

using namespace veltvpn::test;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// The stream's lines as (up, down) pairs; a line of another shape fails the test.
std::vector<std::pair<long long, long long>> figures(const TrafficRead& read) {
    std::vector<std::pair<long long, long long>> out;
    for (const std::string& line : read.lines) {
        const auto parsed = parseTrafficLine(line);
        // EXPECT rather than ASSERT, so every malformed line is reported while the well-formed
        // ones are still collected.
        EXPECT_TRUE(parsed) << line;
        if (parsed) out.emplace_back(parsed->up, parsed->down);
    }
    return out;
}

// The schedule of the traffic tests: a second at 1000 down and 10 up, then three at 2000 and 20.
const json trafficSchedule = json::array({{{"seconds", 1}, {"down", 1000}, {"up", 10}},
                                          {{"seconds", 3}, {"down", 2000}, {"up", 20}}});
// The schedule expanded to one (up, down) pair per second: the first entry lasts one second and
// the second lasts three, four seconds in all. Note that the order is up first, the reverse of the
// schedule's members.
const std::vector<std::pair<long long, long long>> scheduledPerSecond{{10, 1000}, {20, 2000}, {20, 2000}, {20, 2000}};

// The lines a stream opened in second `first` of the core's life gives: each line the bytes of one
// whole second of the schedule.
std::vector<std::pair<long long, long long>> scheduled(std::size_t first, std::size_t count) {
    std::vector<std::pair<long long, long long>> out;
    for (std::size_t second = first; second < first + count; ++second)
        out.push_back(second < scheduledPerSecond.size() ? scheduledPerSecond[second] : std::pair<long long, long long>{});
    return out;
}

// The second of the schedule in which a stream with these lines was opened, if they fit it.
std::optional<std::size_t> openedIn(const std::vector<std::pair<long long, long long>>& lines) {
    // Tries each start second in order and returns the first that fits, so two lines of (20, 2000)
    // give 1, although second 2 would fit as well.
    for (std::size_t first = 0; first < scheduledPerSecond.size(); ++first)
        if (lines == scheduled(first, lines.size())) return first;
    return std::nullopt;
}

class FakeCoreApiTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        // Each test chooses a fresh loopback port and binds its HTTP client to it before any core
        // is started.
        port = freeLoopbackPort();
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
    }

    void TearDown() override {
        // Stops the core here, so a test that ends early on a failed assertion still kills it.
        stop();
        FakeCoreTest::TearDown();
    }

    // The standard configuration with the control API on this test's port.
    json config(const json& directives = json::object()) const {
        return fakeCoreConfig(directives, QStringLiteral("127.0.0.1:%1").arg(port));
    }

    // Starts the core and waits until its control API answers.
    void start(const json& config) {
        // Truncate lets a loop restart the core with a new config written to the same file.
        const QString file = path(QStringLiteral("config.json"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray::fromStdString(config.dump()));
        out.close();
        core.setReadChannel(QProcess::StandardError);
        core.start(fakeCorePath(), {QStringLiteral("run"), QStringLiteral("-c"), file});
        ASSERT_TRUE(core.waitForStarted(5000));
        // Polls GET / until any response arrives. The result is false only when no response came
        // at all, so an answer with any status ends the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(client->Get("/")); }, 5000));
    }

    void stop() {
        // kill sends SIGKILL, so a core configured to ignore SIGTERM still ends here.
        core.kill();
        core.waitForFinished(3000);
    }

    json proxies() {
        auto res = client->Get("/proxies");
        EXPECT_TRUE(res);
        // Returns only the proxies member, or a null json after recording the failure when the
        // request got no response.
        return res ? json::parse(res->body)["proxies"] : json();
    }

    QProcess core;
    quint16 port = 0;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(FakeCoreApiTest, ListsGlobalFirstThenEveryOutboundInConfigOrder) {
    // The first URL-test round takes 5 s here, so no history yet however slowly the listing comes.
    start(config(json{{"defaultDelay", 5000}}));
    auto res = client->Get("/proxies");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; charset=utf-8");
    const json all = json::parse(res->body)["proxies"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : all.items()) keys.push_back(key);
    // ordered_json keeps members in the order the body wrote them, so this checks that GLOBAL
    // comes first and the outbounds follow in config order.
    EXPECT_EQ(keys, (std::vector<std::string>{"GLOBAL", "proxy", "auto", "node-a", "node-b", "direct"}));
    // Compared as dumped text, so member order is checked along with the values: GLOBAL's members
    // come alphabetically, while proxy's come in a different order.
    EXPECT_EQ(all["GLOBAL"].dump(),
              R"({"all":["proxy","auto","node-a","node-b"],"history":[],"name":"GLOBAL","now":"proxy","type":"Fallback","udp":true})");
    EXPECT_EQ(all["proxy"].dump(),
              R"({"type":"Selector","name":"proxy","udp":true,"history":[],"now":"auto","all":["auto","node-a","node-b"]})");
    EXPECT_EQ(all["node-a"].dump(), R"({"type":"VLESS","name":"node-a","udp":true,"history":[]})");
    EXPECT_EQ(all["direct"]["type"], "Direct");
    EXPECT_EQ(all["auto"]["type"], "URLTest");
}

TEST_F(FakeCoreApiTest, SelectorStartsOnItsDefault) {
    json c = config();
    // Setting default on the first outbound is expected to change proxy's now, so the standard
    // config's first outbound is the proxy selector.
    c["outbounds"][0]["default"] = "node-b";
    start(c);
    EXPECT_EQ(proxies()["proxy"]["now"], "node-b");
}

TEST_F(FakeCoreApiTest, UrlTestIsEmptyUntilItsFirstRoundThenPicksLikeTheCore) {
    struct Case {
        const char* name;
        json delays;
        std::string expected;
    };
    // The first two cases show a tolerance: 1500 against 100 switches to node-b, but 140 against
    // 100, only 40 ms apart, keeps node-a, the first member.
    const std::vector<Case> cases{
        {"fastest wins by more than the tolerance", json{{"node-a", 1500}, {"node-b", 100}}, "node-b"},
        {"within the tolerance the first stays", json{{"node-a", 140}, {"node-b", 100}}, "node-a"},
        {"none answers: the first member", json{{"node-a", "error"}, {"node-b", "error"}}, "node-a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts a fresh core on the same port, and the stop at the end of the loop body
        // frees it for the next.
        start(config(json{{"delays", c.delays}}));
        // The round lasts as long as its slowest member.
        if (c.delays["node-a"] == 1500) EXPECT_EQ(proxies()["auto"]["now"], "");
        // Until the first round ends, now reads as an empty string, so a non-empty now means a
        // pick has been made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxies()["auto"]["now"] != ""; }, 5000));
        EXPECT_EQ(proxies()["auto"]["now"], c.expected);
        stop();
    }
}

TEST_F(FakeCoreApiTest, OneProxyOrNotFound) {
    start(config());
    auto res = client->Get("/proxies/node-b");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body)["name"], "node-b");
    // An unknown name gives 404 with a newline-terminated JSON message, and the content type
    // differs from the listing's.
    res = client->Get("/proxies/nope");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(res->body, "{\"message\":\"Resource not found\"}\n");
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
}

TEST_F(FakeCoreApiTest, SelectionAnswersLikeTheCore) {
    struct Case {
        const char* name;
        std::string path;
        std::string body;
        int status;
        std::string answer;
    };
    // All cases run in order against one core. Only the first one succeeds, and every refused
    // selection after it must leave node-b selected, which the final check confirms.
    const std::vector<Case> cases{
        {"success", "/proxies/proxy", R"({"name":"node-b"})", 204, ""},
        {"unknown group", "/proxies/nope", R"({"name":"node-b"})", 404, "{\"message\":\"Resource not found\"}\n"},
        {"body missing", "/proxies/proxy", "", 400, "{\"message\":\"Body invalid\"}\n"},
        {"body not JSON", "/proxies/proxy", "name=node-b", 400, "{\"message\":\"Body invalid\"}\n"},
        {"urltest", "/proxies/auto", R"({"name":"node-b"})", 400, "{\"message\":\"Must be a Selector\"}\n"},
        {"plain node", "/proxies/node-a", R"({"name":"node-b"})", 400, "{\"message\":\"Must be a Selector\"}\n"},
        {"not a member", "/proxies/proxy", R"({"name":"direct"})", 400,
         "{\"message\":\"Selector update error: not found\"}\n"},
    };
    start(config());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = client->Put(c.path.c_str(), c.body, "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.answer);
    }
    EXPECT_EQ(proxies()["proxy"]["now"], "node-b");
}

TEST_F(FakeCoreApiTest, RefusedSelectionsLeaveTheGroupAlone) {
    // With refuseSelect, even a valid selection gets the not-found error, and the group keeps its
    // starting member, auto.
    start(config(json{{"refuseSelect", true}}));
    auto res = client->Put("/proxies/proxy", R"({"name":"node-b"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, "{\"message\":\"Selector update error: not found\"}\n");
    EXPECT_EQ(proxies()["proxy"]["now"], "auto");
}

TEST_F(FakeCoreApiTest, DelayAnswersLikeTheCore) {
    struct Case {
        const char* name;
        std::string path;
        int status;
        std::string body;
        int minMs, maxMs;
    };
    // minMs and maxMs bound each request's wall-clock time. A delay answer takes at least roughly
    // the configured delay and a timeout roughly its deadline, while input refused at once must
    // come back quickly.
    const std::vector<Case> cases{
        {"answer", "/proxies/node-a/delay?url=http%3A%2F%2Fx%2Fgenerate_204&timeout=1000", 200, "{\"delay\":120}\n",
         100, 2500},
        {"through a group", "/proxies/proxy/delay?timeout=1000", 200, "{\"delay\":120}\n", 100, 2500},
        {"node outside the groups", "/proxies/node-e/delay?timeout=1000", 200, "{\"delay\":80}\n", 60, 2500},
        {"timeout missing", "/proxies/node-a/delay?url=x", 400, "{\"message\":\"Body invalid\"}\n", 0, 2500},
        {"timeout not a number", "/proxies/node-a/delay?timeout=1s", 400, "{\"message\":\"Body invalid\"}\n", 0, 2500},
        {"timeout beyond 16 bits", "/proxies/node-a/delay?timeout=40000", 400, "{\"message\":\"Body invalid\"}\n", 0,
         500},
        {"slower than the deadline", "/proxies/node-b/delay?timeout=200", 504, "{\"message\":\"Timeout\"}\n", 180, 2500},
        {"never answers", "/proxies/node-c/delay?timeout=200", 504, "{\"message\":\"Timeout\"}\n", 180, 2500},
        {"fails", "/proxies/node-d/delay?timeout=1000", 503,
         "{\"message\":\"An error occurred in the delay test\"}\n", 0, 2500},
        {"unknown", "/proxies/nope/delay?timeout=1000", 404, "{\"message\":\"Resource not found\"}\n", 0, 2500},
    };
    // The timeout and error markers make node-c never answer and node-d fail. The three appended
    // outbounds make node-c, node-d and node-e exist, with node-e outside the groups.
    json c = config(json{{"delays", {{"node-a", 120}, {"node-b", 300}, {"node-c", "timeout"}, {"node-d", "error"},
                                         {"node-e", 80}}}});
    c["outbounds"][0]["default"] = "node-a";
    c["outbounds"].push_back(json{{"type", "trojan"}, {"tag", "node-c"}});
    c["outbounds"].push_back(json{{"type", "trojan"}, {"tag", "node-d"}});
    c["outbounds"].push_back(json{{"type", "shadowsocks"}, {"tag", "node-e"}});
    start(c);
    // Checked empty before the loop, so the single history entry found afterwards can only come
    // from its own delay request.
    EXPECT_TRUE(proxies()["node-e"]["history"].empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        auto res = client->Get(c.path.c_str());
        const qint64 took = clock.elapsed();
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
        EXPECT_GE(took, c.minMs);
        EXPECT_LE(took, c.maxMs);
    }
    // A delay test leaves its answer in the node's history; a failed one leaves none.
    const json tested = proxies();
    ASSERT_EQ(tested["node-e"]["history"].size(), 1u);
    EXPECT_EQ(tested["node-e"]["history"][0]["delay"], 80);
    EXPECT_TRUE(tested["node-c"]["history"].empty());
    EXPECT_TRUE(tested["node-d"]["history"].empty());
}

// Each client's stream counts from its own request, a line for each whole second of the schedule; the
// totals are the schedule's bytes so far.
TEST_F(FakeCoreApiTest, TrafficFollowsTheScheduleForEachClientOnItsOwn) {
    // The first client reads four lines within 6 s, and the callback signals the arrival of its
    // first line.
    start(config(json{{"traffic", trafficSchedule}}));
    std::promise<void> firstLine;
    auto first = std::async(std::launch::async, [&] {
        return readTraffic(port, {}, 4, 6s, [&](std::size_t lines) {
            if (lines == 1) firstLine.set_value();
        });
    });
    // Waiting for that first line makes the second client open at least one second after the
    // first, which the checks below rely on.
    ASSERT_EQ(firstLine.get_future().wait_for(3s), std::future_status::ready);
    const TrafficRead second = readTraffic(port, {}, 3, 5s);
    const TrafficRead earlier = first.get();

    // openedIn recovers the second in which each stream opened from its figures, since the test
    // can't know that moment directly.
    const auto firstOpened = openedIn(figures(earlier));
    ASSERT_TRUE(firstOpened) << testing::PrintToString(earlier.lines);
    EXPECT_EQ(earlier.lines.size(), 4u);
    const auto secondOpened = openedIn(figures(second));
    ASSERT_TRUE(secondOpened) << testing::PrintToString(second.lines);
    EXPECT_EQ(second.lines.size(), 3u);
    // The second client came right after the first one's first line.
    EXPECT_GE(*secondOpened, *firstOpened + 1);
    EXPECT_LE(*secondOpened, *firstOpened + 2);

    // Four seconds on, the schedule is over.
    const auto totals = client->Get("/connections");
    ASSERT_TRUE(totals);
    // The full schedule sums to 1000 + 3 × 2000 = 7000 down and 10 + 3 × 20 = 70 up.
    EXPECT_EQ(json::parse(totals->body)["downloadTotal"], 7000);
    EXPECT_EQ(json::parse(totals->body)["uploadTotal"], 70);
}

// Without a schedule nothing moves; the totals come as the real core writes them, members sorted.
TEST_F(FakeCoreApiTest, NothingMovesWithoutASchedule) {
    start(config());
    const TrafficRead read = readTraffic(port, {}, 1, 3s);
    EXPECT_EQ(read.lines, std::vector<std::string>{R"({"up":0,"down":0})"});
    const auto totals = client->Get("/connections");
    ASSERT_TRUE(totals);
    // memory changes between runs, so the pattern checks only that it is a positive integer and
    // fixes everything else exactly.
    EXPECT_TRUE(std::regex_match(
        totals->body, std::regex(R"(\{"connections":\[\],"downloadTotal":0,"memory":[1-9][0-9]*,"uploadTotal":0\}\n)")))
        << totals->body;
}

TEST_F(FakeCoreApiTest, JournalsEveryRequest) {
    const QString journal = path(QStringLiteral("journal.jsonl"));
    start(config(json{{"journal", journal.toStdString()}}));
    client->Put("/proxies/proxy", R"({"name":"node-a"})", "application/json");
    client->Get("/proxies/node-a/delay?timeout=500");
    client->Get("/connections");
    // The traffic request is the last one made, so its entry is expected to be the journal's last.
    ASSERT_EQ(readTraffic(port, {}, 1, 3s).lines.size(), 1u);
    QFile file(journal);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // qWaitFor in start may have sent GET / more than once, so the entries are counted from the
    // end of the file.
    const auto lines = file.readAll().trimmed().split('\n');
    ASSERT_GE(lines.size(), 5);  // the start-up probe of GET / comes first
    // Parsing into ordered_json and dumping again keeps the members in their order, so the
    // journal's own member order is checked too.
    EXPECT_EQ(json::parse(lines[lines.size() - 4].toStdString()).dump(),
              R"({"method":"PUT","path":"/proxies/proxy","query":"","body":"{\"name\":\"node-a\"}","status":204})");
    EXPECT_EQ(json::parse(lines[lines.size() - 3].toStdString()).dump(),
              R"({"method":"GET","path":"/proxies/node-a/delay","query":"timeout=500","body":"","status":200})");
    EXPECT_EQ(json::parse(lines[lines.size() - 2].toStdString()).dump(),
              R"({"method":"GET","path":"/connections","query":"","body":"","status":200})");
    EXPECT_EQ(json::parse(lines.last().toStdString()).dump(),
              R"({"method":"GET","path":"/traffic","query":"","body":"","status":200})");
}

TEST_F(FakeCoreApiTest, SecretRequiresBearer) {
    json c = config();
    // With a secret set, a request without the matching bearer token gets 401, and with it the
    // same request succeeds.
    c["experimental"]["clash_api"]["secret"] = "s3cret";
    start(c);
    auto res = client->Get("/proxies");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(res->body, "{\"message\":\"Unauthorized\"}\n");
    res = client->Get("/proxies", httplib::Headers{{"Authorization", "Bearer s3cret"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(FakeCoreApiTest, NoApiDirectiveKeepsThePortClosed) {
    const QString file = path(QStringLiteral("config.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(config(json{{"noApi", true}}).dump()));
    out.close();
    core.setReadChannel(QProcess::StandardError);
    core.start(fakeCorePath(), {QStringLiteral("run"), QStringLiteral("-c"), file});
    // start() can't be used here because it waits for the API to answer, so readiness is taken
    // from the start-up log line instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.peek(4096).contains("sing-box started"); }, 5000));
    EXPECT_FALSE(client->Get("/"));
    EXPECT_EQ(core.state(), QProcess::Running);
}

}  // namespace
