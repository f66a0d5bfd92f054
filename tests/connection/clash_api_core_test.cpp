// The control API client against the fake core over real loopback HTTP.
#include "build_constants.h"
#include "connection/clash_api_service.h"
#include "fake_backend.h"
#include "fake_core/fake_core_harness.h"
#include "services/backend/qt_http_transport.h"
#include "task_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using json = nlohmann::ordered_json;

namespace {

// Every service made here gets a factory that returns a new Qt HTTP transport on each call.
std::unique_ptr<ClashApiService> serviceAt(const QString& baseUrl) {
    return std::make_unique<ClashApiService>([] { return std::make_unique<QtHttpTransport>(); }, baseUrl);
}

class ClashApiCoreTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        // The port is chosen first because both the service's base URL and the core's config use
        // it, so the core listens where the service calls.
        _port = freeLoopbackPort();
        service = serviceAt(QStringLiteral("http://127.0.0.1:%1").arg(_port));
    }
    void TearDown() override {
        // The core is killed and awaited for up to 3 s, so its process has ended before the base
        // teardown runs.
        _core.kill();
        _core.waitForFinished(3000);
        FakeCoreTest::TearDown();
    }

    json config(const json& directives = json::object()) const {
        return fakeCoreConfig(directives, QStringLiteral("127.0.0.1:%1").arg(_port));
    }

    // Starts the core and waits until its control API answers.
    void start(const json& config) {
        // The config is written to a file under the test's path, and the core is started with run
        // -c on that file.
        const QString file = path(QStringLiteral("config.json"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray::fromStdString(config.dump()));
        out.close();
        _core.start(fakeCorePath(), {QStringLiteral("run"), QStringLiteral("-c"), file});
        ASSERT_TRUE(_core.waitForStarted(5000));
        // An ASSERT here returns only from start, not from the test, so a test keeps running after
        // a failed start and then fails at its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finish(service->selectorTag()).has_value(); }, 5000));
    }

    // Tests that pass this path as the journal directive read it afterwards to find a record of a
    // request the core served.
    QString journal() const { return path(QStringLiteral("journal.jsonl")); }

    std::unique_ptr<ClashApiService> service;

private:
    quint16 _port = 0;
    QProcess _core;
};

// The standard configuration with these tags in place of the selector's and the second node's.
json renamed(const json& config, const std::string& selector, const std::string& second) {
    // The renaming works on the dumped text, and the searched strings include their quotes, so
    // only whole strings are renamed, as keys and values alike, and proxies is left alone. The new
    // tag goes in as its own JSON dump, with quotes and escapes, and the search resumes after it,
    // so a new tag that contains the old one is not renamed again.
    std::string text = config.dump();
    for (const auto& [from, to] : {std::pair{std::string("\"proxy\""), json(selector).dump()},
                                   std::pair{std::string("\"node-b\""), json(second).dump()}}) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return json::parse(text);
}

}  // namespace

TEST_F(ClashApiCoreTest, FindsTheGroupsAndTheNodeTheAutomaticGroupChose) {
    // node-b has a delay of 60 against node-a's 300, so the automatic group prefers it.
    start(config(json{{"delays", {{"node-a", 300}, {"node-b", 60}}}}));
    EXPECT_EQ(finish(service->selectorTag()), QStringLiteral("proxy"));
    EXPECT_EQ(finish(service->autoGroupTag()), QStringLiteral("auto"));
    // The selector points at "auto", which picks node-b once its first round is over.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finish(service->currentNodeTag()) == QStringLiteral("node-b"); }, 5000));
}

TEST_F(ClashApiCoreTest, SelectionSwitchesTheSelectorAndRefusalsAnswerFalse) {
    start(config(json{{"journal", journal().toStdString()}}));
    EXPECT_TRUE(finish(service->selectOutbound(QStringLiteral("proxy"), QStringLiteral("node-b"))));
    EXPECT_EQ(finish(service->currentNodeTag()), QStringLiteral("node-b"));

    // direct is no member of the selector, auto is no selector and nope names no group; each
    // refusal leaves node-b selected.
    EXPECT_FALSE(finish(service->selectOutbound(QStringLiteral("proxy"), QStringLiteral("direct"))));
    EXPECT_FALSE(finish(service->selectOutbound(QStringLiteral("auto"), QStringLiteral("node-a"))));
    EXPECT_FALSE(finish(service->selectOutbound(QStringLiteral("nope"), QStringLiteral("node-a"))));
    EXPECT_EQ(finish(service->currentNodeTag()), QStringLiteral("node-b"));

    QFile file(journal());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The journal shows the PUT body and the 204 status the core gave.
    EXPECT_TRUE(file.readAll().contains(R"("method":"PUT","path":"/proxies/proxy","query":"","body":"{\"name\":\"node-b\"}","status":204)"));
}

TEST_F(ClashApiCoreTest, TagsWithSpacesBracketsAndFlagsReachTheCore) {
    const QString selector = QStringLiteral("Proxy (main) 🇩🇪");
    const QString second = QStringLiteral("Amsterdam [2] 🇳🇱");
    // The delay is keyed by the new name, so 70 comes back only if the encoded path reached that
    // node.
    start(renamed(config(json{{"delays", {{second.toStdString(), 70}}}}), selector.toStdString(), second.toStdString()));
    EXPECT_EQ(finish(service->selectorTag()), selector);
    EXPECT_TRUE(finish(service->selectOutbound(selector, second)));
    EXPECT_EQ(finish(service->currentNodeTag()), second);
    EXPECT_EQ(finish(service->nodeDelay(second)), 70);
}

TEST_F(ClashApiCoreTest, NodeDelayAnswersTheCoresMeasurementOrNothing) {
    // An error delay and an unknown tag both come back empty, not as a number.
    start(config(json{{"delays", {{"node-a", 120}, {"node-b", "error"}}}, {"journal", journal().toStdString()}}));
    EXPECT_EQ(finish(service->nodeDelay(QStringLiteral("node-a"))), 120);
    EXPECT_EQ(finish(service->nodeDelay(QStringLiteral("node-b"))), std::nullopt);
    EXPECT_EQ(finish(service->nodeDelay(QStringLiteral("nope"))), std::nullopt);

    QFile file(journal());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string expected = "\"query\":\"timeout=5000&url=" + std::string(build::delayTestUrl) + "\"";
    EXPECT_TRUE(file.readAll().toStdString().find(expected) != std::string::npos) << expected;
}

// Qt sends six requests to one host at once and holds the rest unsent: the delay tests wait their
// turn before their 2 s connect time-out starts, and the other calls do not wait behind them.
TEST_F(ClashApiCoreTest, ABatchLongerThanTheConnectTimeOutAnswersInFull) {
    // Every delay test takes 350 ms, longer than the time the selector call is allowed below.
    start(config(json{{"defaultDelay", 350}}));
    std::vector<Started<std::optional<int>>> delays;
    for (int i = 0; i < 48; ++i) delays.emplace_back(service->nodeDelay(i % 2 ? "node-a" : "node-b"));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(finish(service->selectorTag()), QStringLiteral("proxy"));
    // Under 300 ms means the control call was answered before the first round of delay tests
    // ended, so it did not queue behind them.
    EXPECT_LT(clock.elapsed(), 300);

    ASSERT_TRUE(QTest::qWaitFor([&] { return std::all_of(delays.begin(), delays.end(), [](auto& d) { return d.done(); }); },
                                10000));
    // Every call, including those held past 2 s, reports the core's 350, since its connect
    // time-out began only when it was sent; eight rounds at 350 add up to 2800.
    for (const auto& delay : delays) EXPECT_EQ(delay.value(), 350);
    EXPECT_GE(clock.elapsed(), 2100);  // eight rounds of six: the last ones waited past 2 s
}

TEST(ClashApiNoCoreTest, EveryCallAnswersEmptyAtOnceWhenNothingListens) {
    // Nothing listens on this port, so connections are refused at once and every call ends empty.
    const auto service = serviceAt(QStringLiteral("http://127.0.0.1:%1").arg(FakeBackend::closedPort()));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(finish(service->selectorTag()), std::nullopt);
    EXPECT_EQ(finish(service->autoGroupTag()), std::nullopt);
    EXPECT_EQ(finish(service->currentNodeTag()), std::nullopt);
    EXPECT_FALSE(finish(service->selectOutbound(QStringLiteral("proxy"), QStringLiteral("node-a"))));
    EXPECT_EQ(finish(service->nodeDelay(QStringLiteral("node-a"))), std::nullopt);
    // Under 2000 ms shows that no call sat out the 2 s connect time-out.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST(ClashApiSlowCoreTest, AnAnswerLaterThanTwoSecondsIsNothing) {
    FakeBackend server;
    ServerReply late = ServerReply::json(200, {{"proxies", {{"proxy", {{"type", "Selector"}, {"now", "a"}}}}}});
    // The answer comes after 3 s, past the client's 2 s receive time-out.
    late.delay = std::chrono::milliseconds(3000);
    server.primary().answer("GET", "/proxies", late);
    const auto service = serviceAt(server.primaryOrigin());

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(finish(service->selectorTag()), std::nullopt);
    // Between 1.9 and 2.9 s means the time-out ended the call, well before the late answer.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_LT(clock.elapsed(), 2900);
}
