// One contract, two cores: what the client relies on of the core's control API, output, exit codes and stop,
// held against the real sing-box (pinned, built from its module) and against the fake core that stands in
// for it everywhere else. A behaviour the fake gets wrong fails here before it misleads another test.

#include "fake_core/fake_core_harness.h"
#include "fake_core/traffic_reader.h"
#include "real_core.h"

#include "services/tunnel/desktop_vpn_engine.h"
#include "services/tunnel/singbox_migrate.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

using namespace veltvpn;
using namespace veltvpn::test;
using json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

const std::string secret = "c0ffee";
const std::string uuidA = "00000000-0000-4000-8000-000000000001";
const std::string uuidB = "00000000-0000-4000-8000-000000000002";
// Nodes that refuse at once: nothing leaves this machine.
const json nodeA = {{"type", "vless"}, {"tag", "node-a"}, {"server", "127.0.0.1"}, {"server_port", 1}, {"uuid", uuidA}};
const json nodeB = {{"type", "vless"}, {"tag", "node-b"}, {"server", "127.0.0.1"}, {"server_port", 1}, {"uuid", uuidB}};
const char* const unreachableCheck = "https://127.0.0.1:1/generate_204";

// A client built on Qt offers compressed answers; a compressed stream would be held back.
const httplib::Headers offersCompression{{"Accept-Encoding", "gzip, deflate, br"}};

// A web server on loopback with one file of `size` bytes at /blob; it stops by itself after a minute.
class LoopbackWebServer {
public:
    explicit LoopbackWebServer(std::size_t size) {
        _server.Get("/blob", [size](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(size, 'x'), "application/octet-stream");
        });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // A stop before the server runs would be lost, and the thread never end.
        for (int i = 0; i < 5000 && !_server.is_running(); ++i) std::this_thread::sleep_for(1ms);
        _watchdog = std::thread([this] {
            std::unique_lock lock(_mutex);
            _stopping.wait_for(lock, 60s, [this] { return _stopped; });
            _server.stop();
        });
    }
    ~LoopbackWebServer() {
        {
            std::lock_guard lock(_mutex);
            _stopped = true;
        }
        _stopping.notify_all();
        _watchdog.join();
        _thread.join();
    }
    int port() const { return _port; }

private:
    httplib::Server _server;
    int _port = 0;
    std::mutex _mutex;
    std::condition_variable _stopping;
    bool _stopped = false;
    std::thread _thread;
    std::thread _watchdog;
};

class CoreContract : public FakeCoreTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        if (real()) {
            QString error;
            executable = realCorePath(&error);
            ASSERT_FALSE(executable.isEmpty()) << error.toStdString();
        } else {
            executable = fakeCorePath();
        }
        port = freeLoopbackPort();
        controller = "127.0.0.1:" + std::to_string(port);
        client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(10, 0);
    }

    void TearDown() override {
        if (core.state() != QProcess::NotRunning) {
            core.kill();
            core.waitForFinished(3000);
        }
        FakeCoreTest::TearDown();
    }

    bool real() const { return std::string(GetParam()) == "real"; }

    // Groups over two nodes and the control API; with `access`, only this client may use it.
    json config(bool access = true) const {
        json api{{"external_controller", controller}};
        if (access) {
            api["secret"] = secret;
            api["access_control_allow_origin"] = json::array({"http://" + controller});
        }
        json result{
            {"log", {{"level", "info"}}},
            {"outbounds",
             {{{"type", "selector"}, {"tag", "proxy"}, {"outbounds", {"auto", "node-a", "node-b"}}, {"default", "auto"}},
              {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"node-a", "node-b"}}, {"url", unreachableCheck},
               {"interval", "10m"}},
              nodeA, nodeB, {{"type", "direct"}, {"tag", "direct"}}}},
            {"route", {{"final", "proxy"}}},
            {"experimental", {{"clash_api", api}}}};
        // The fake takes from its directives what the real one finds out: this node refuses.
        if (!real()) result["fake_core"] = {{"delays", {{"node-a", "error"}}}};
        return result;
    }

    // Starts the core as the client does (the deprecation switches set); false when it ended instead.
    bool start(const std::string& text) {
        const QString file = path(QStringLiteral("config.json"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        out.write(QByteArray::fromStdString(text));
        out.close();
        core.setProcessEnvironment(DesktopVpnEngine::coreEnvironment());
        core.start(executable, {QStringLiteral("run"), QStringLiteral("-c"), file});
        if (!core.waitForStarted(5000)) return false;
        return QTest::qWaitFor(
            [&] { return core.state() == QProcess::NotRunning || static_cast<bool>(client->Get("/version")); }, 10000) &&
               core.state() == QProcess::Running;
    }

    httplib::Headers authorised(httplib::Headers headers = {}) const {
        headers.emplace("Authorization", "Bearer " + secret);
        return headers;
    }

    static json body(const httplib::Result& result) {
        return result ? json::parse(result->body, nullptr, false) : json();
    }

    QString executable;
    int port = 0;
    std::string controller;
    std::unique_ptr<httplib::Client> client;
    QProcess core;
};

// Without its secret, nothing: any program of the machine, and any web page, could otherwise read the
// user's connections and steer the core.
TEST_P(CoreContract, TheControlApiAsksForItsSecret) {
    ASSERT_TRUE(start(config().dump()));
    struct Case {
        const char* name;
        httplib::Headers headers;
        int status;
    };
    const Case cases[] = {
        {"none", {}, 401},
        {"another secret", {{"Authorization", "Bearer wrong"}}, 401},
        {"not a bearer", {{"Authorization", "Basic " + secret}}, 401},
        {"the secret", {{"Authorization", "Bearer " + secret}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = client->Get("/proxies", c.headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 401) EXPECT_EQ(body(result), (json{{"message", "Unauthorized"}}));
    }
    // Changing the selection is refused just the same.
    const auto put = client->Put("/proxies/proxy", R"({"name":"node-b"})", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 401);
    // So are the traffic figures, the stream included.
    for (const char* route : {"/connections", "/traffic"}) {
        SCOPED_TRACE(route);
        const auto result = client->Get(route);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 401);
        EXPECT_EQ(body(result), (json{{"message", "Unauthorized"}}));
    }
}

// A web page of another origin gets no permission to read the answers; the API's own origin does.
TEST_P(CoreContract, NoCrossOriginAllowanceForOtherPages) {
    ASSERT_TRUE(start(config().dump()));
    const auto page = client->Get("/proxies", authorised({{"Origin", "http://evil.example"}}));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
    httplib::Request preflight;
    preflight.method = "OPTIONS";
    preflight.path = "/proxies";
    preflight.headers = {{"Origin", "http://evil.example"}, {"Access-Control-Request-Method", "PUT"}};
    const auto asked = client->send(preflight);
    ASSERT_TRUE(asked);
    EXPECT_FALSE(asked->has_header("Access-Control-Allow-Origin"));
    const auto own = client->Get("/proxies", authorised({{"Origin", "http://" + controller}}));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->get_header_value("Access-Control-Allow-Origin"), "http://" + controller);
}

// What a profile's control API without a secret gives away: every request, and every origin.
TEST_P(CoreContract, WithoutASecretEveryRequestAndEveryOriginIsLetThrough) {
    ASSERT_TRUE(start(config(false).dump()));
    const auto page = client->Get("/proxies", {{"Origin", "http://evil.example"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), "*");
}

TEST_P(CoreContract, ProxiesListsGlobalFirstThenTheConfigurationsOrder) {
    ASSERT_TRUE(start(config().dump()));
    const auto result = client->Get("/proxies", authorised());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    const json proxies = body(result)["proxies"];
    std::vector<std::string> keys;
    for (const auto& [key, value] : proxies.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"GLOBAL", "proxy", "auto", "node-a", "node-b", "direct"}));
    EXPECT_EQ(proxies["GLOBAL"]["type"], "Fallback");
    EXPECT_EQ(proxies["GLOBAL"]["now"], "proxy");
    EXPECT_EQ(proxies["proxy"]["type"], "Selector");
    EXPECT_EQ(proxies["proxy"]["now"], "auto");
    EXPECT_EQ(proxies["proxy"]["all"], (json{"auto", "node-a", "node-b"}));
    EXPECT_EQ(proxies["auto"]["type"], "URLTest");
    EXPECT_EQ(proxies["node-a"]["type"], "VLESS");
    EXPECT_EQ(proxies["direct"]["type"], "Direct");
    EXPECT_FALSE(proxies["node-a"].contains("now"));
}

TEST_P(CoreContract, SelectionAnswers) {
    ASSERT_TRUE(start(config().dump()));
    struct Case {
        const char* group;
        const char* body;
        int status;
        json answer;
    };
    const Case cases[] = {
        {"proxy", R"({"name":"node-b"})", 204, nullptr},
        {"nowhere", R"({"name":"node-b"})", 404, {{"message", "Resource not found"}}},
        {"proxy", R"({"nam":)", 400, {{"message", "Body invalid"}}},
        {"auto", R"({"name":"node-b"})", 400, {{"message", "Must be a Selector"}}},
        {"proxy", R"({"name":"direct"})", 400, {{"message", "Selector update error: not found"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + " " + c.body);
        const auto result = client->Put(std::string("/proxies/") + c.group, authorised(), c.body, "application/json");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (!c.answer.is_null()) EXPECT_EQ(body(result), c.answer);
    }
    EXPECT_EQ(body(client->Get("/proxies/proxy", authorised()))["now"], "node-b");
}

TEST_P(CoreContract, DelayAnswers) {
    ASSERT_TRUE(start(config().dump()));
    const std::string url = "/proxies/node-a/delay?url=https%3A%2F%2F127.0.0.1%3A1%2Fgenerate_204";
    const auto badTimeout = client->Get(url + "&timeout=soon", authorised());
    ASSERT_TRUE(badTimeout);
    EXPECT_EQ(badTimeout->status, 400);
    EXPECT_EQ(body(badTimeout), (json{{"message", "Body invalid"}}));
    const auto refused = client->Get(url + "&timeout=3000", authorised());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(body(refused), (json{{"message", "An error occurred in the delay test"}}));
    const auto unknown = client->Get("/proxies/nowhere/delay?url=x&timeout=100", authorised());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

// A group's test of all its members (what a repair asks of the automatic group): the delays of the members
// that answered, none here as both nodes refuse.
TEST_P(CoreContract, GroupDelayAnswers) {
    ASSERT_TRUE(start(config().dump()));
    const std::string query = "/delay?url=https%3A%2F%2F127.0.0.1%3A1%2Fgenerate_204&timeout=";
    struct Case {
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"/group/auto" + query + "3000", 200},
        {"/group/auto" + query + "soon", 400},
        {"/group/nowhere" + query + "3000", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = client->Get(c.path, authorised());
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 200) {
            const json delays = body(result);
            ASSERT_TRUE(delays.is_object()) << result->body;
            EXPECT_FALSE(delays.contains("node-a")) << result->body;
        }
    }
}

// The traffic stream: nothing at all, headers included, until a line a second after the request, then a
// line every second, uncompressed whatever the client offers.
TEST_P(CoreContract, TrafficStreamsALineASecondFromASecondAfterTheRequest) {
    ASSERT_TRUE(start(config().dump()));
    const TrafficRead read = readTraffic(port, authorised(offersCompression), 2, 3500ms);
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.contentType, "application/json");
    EXPECT_EQ(read.contentEncoding, "");
    EXPECT_EQ(read.transferEncoding, "chunked");
    ASSERT_TRUE(read.headersAfter);
    EXPECT_GE(*read.headersAfter, 900ms);
    ASSERT_EQ(read.lines.size(), 2u);
    EXPECT_GE(read.lineAfter[0], 900ms);
    EXPECT_GE(read.lineAfter[1] - read.lineAfter[0], 500ms);
    for (const std::string& line : read.lines) EXPECT_TRUE(parseTrafficLine(line)) << line;
}

TEST_P(CoreContract, ConnectionsGivesTotalsTheOpenConnectionsAndMemory) {
    ASSERT_TRUE(start(config().dump()));
    const auto result = client->Get("/connections", authorised(offersCompression));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_FALSE(result->has_header("Content-Encoding"));
    const json answer = body(result);
    ASSERT_TRUE(answer.is_object()) << result->body;
    std::set<std::string> members;
    for (const auto& [key, value] : answer.items()) members.insert(key);
    EXPECT_EQ(members, (std::set<std::string>{"connections", "downloadTotal", "memory", "uploadTotal"}));
    for (const char* total : {"downloadTotal", "uploadTotal"}) {
        SCOPED_TRACE(total);
        ASSERT_TRUE(answer[total].is_number_integer());
        EXPECT_GE(answer[total].get<long long>(), 0);
    }
    ASSERT_TRUE(answer["memory"].is_number_integer());
    EXPECT_GT(answer["memory"].get<long long>(), 0);
    // None open: an empty list, not null.
    EXPECT_EQ(answer["connections"], json::array());
}

// Bytes moved through the core show in the stream and in the totals: through the real core a download
// from a loopback web server by its proxy inbound, through the fake by its schedule.
TEST_P(CoreContract, MovedBytesShowInTheStreamAndInTheTotals) {
    constexpr long long size = 100000;
    json c = config();
    const int proxyPort = freeLoopbackPort();
    c["inbounds"] = json::array(
        {{{"type", "mixed"}, {"tag", "mixed-in"}, {"listen", "127.0.0.1"}, {"listen_port", proxyPort}}});
    c["route"]["rules"] = json::array({{{"inbound", "mixed-in"}, {"outbound", "direct"}}});
    if (!real()) c["fake_core"]["traffic"] = json::array({{{"seconds", 2}, {"down", 60000}, {"up", 600}}});
    ASSERT_TRUE(start(c.dump()));

    // The stream is open before anything moves: its first line says so.
    std::promise<void> opened;
    auto stream = std::async(std::launch::async, [&] {
        return readTraffic(port, authorised(), 3, 4500ms, [&](std::size_t lines) {
            if (lines == 1) opened.set_value();
        });
    });
    ASSERT_EQ(opened.get_future().wait_for(5s), std::future_status::ready);
    if (real()) {
        LoopbackWebServer web(size);
        httplib::Client through("127.0.0.1", web.port());
        through.set_proxy("127.0.0.1", proxyPort);
        through.set_read_timeout(10, 0);
        const auto download = through.Get("/blob");
        ASSERT_TRUE(download);
        ASSERT_EQ(static_cast<long long>(download->body.size()), size);
    }
    const TrafficRead read = stream.get();
    ASSERT_EQ(read.lines.size(), 3u);
    TrafficLine streamed;
    for (const std::string& line : read.lines) {
        const auto parsed = parseTrafficLine(line);
        ASSERT_TRUE(parsed) << line;
        streamed.up += parsed->up;
        streamed.down += parsed->down;
    }
    EXPECT_GE(streamed.down, size);
    EXPECT_GT(streamed.up, 0);

    const json totals = body(client->Get("/connections", authorised()));
    ASSERT_TRUE(totals.is_object());
    EXPECT_GE(totals["downloadTotal"].get<long long>(), streamed.down);
    EXPECT_GE(totals["uploadTotal"].get<long long>(), streamed.up);
}

// A client reading the stream does not hold up the stop, and its stream ends with the core.
TEST_P(CoreContract, SigtermWithATrafficStreamOpenEndsWithCodeZero) {
    ASSERT_TRUE(start(config().dump()));
    std::promise<void> opened;
    auto stream = std::async(std::launch::async, [&] {
        return readTraffic(port, authorised(), 100, 20s, [&](std::size_t lines) {
            if (lines == 1) opened.set_value();
        });
    });
    ASSERT_EQ(opened.get_future().wait_for(5s), std::future_status::ready);
    core.terminate();
    ASSERT_TRUE(core.waitForFinished(10000));
    EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(core.exitCode(), 0);
    ASSERT_EQ(stream.wait_for(5s), std::future_status::ready);
    EXPECT_LT(stream.get().lines.size(), 100u);
}

// An orderly stop ends with code 0 and says nothing at info level.
TEST_P(CoreContract, SigtermEndsWithCodeZero) {
    ASSERT_TRUE(start(config().dump()));
    core.readAllStandardError();
    core.terminate();
    ASSERT_TRUE(core.waitForFinished(10000));
    EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(core.exitCode(), 0);
    EXPECT_FALSE(core.readAllStandardError().contains("FATAL"));
}

// A configuration the core cannot take: one FATAL line naming the problem, code 1. A DNS server of the
// current form takes no strategy of its own; the client's rewrite no longer gives it one.
TEST_P(CoreContract, RefusedConfigurationsEndWithOneFatalLineAndCodeOne) {
    json typed = config();
    typed["dns"] = {{"servers", {{{"type", "udp"}, {"tag", "remote"}, {"server", "127.0.0.1"}, {"detour", "proxy"}}}},
                    {"final", "remote"}};
    json typedWithStrategy = typed;
    typedWithStrategy["dns"]["servers"][0]["strategy"] = "ipv4_only";
    struct Case {
        const char* name;
        std::string text;
        std::string says;
    };
    const Case cases[] = {
        {"not JSON", R"({"outbounds": [)", "decode config at "},
        {"a typed DNS server with a strategy", typedWithStrategy.dump(), "json: unknown field \"strategy\""},
        {"an unknown member", R"({"outbounds":[],"surprise":1})", "json: unknown field \"surprise\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(start(c.text));
        if (core.state() != QProcess::NotRunning) ASSERT_TRUE(core.waitForFinished(10000));
        EXPECT_EQ(core.exitCode(), 1);
        const QString err = QString::fromUtf8(core.readAllStandardError());
        EXPECT_EQ(err.count(QStringLiteral("FATAL")), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QString::fromStdString(c.says))) << err.toStdString();
    }
    // The same servers as the client writes them run (on this test's port).
    json written = json::parse(migrateSingboxConfig(typedWithStrategy.dump(), {secret}));
    EXPECT_FALSE(written["dns"]["servers"][0].contains("strategy"));
    written["experimental"]["clash_api"]["external_controller"] = controller;
    EXPECT_TRUE(start(written.dump())) << core.readAllStandardError().toStdString() << "\n" << written.dump();
}

INSTANTIATE_TEST_SUITE_P(Cores, CoreContract, testing::Values("fake", "real"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
