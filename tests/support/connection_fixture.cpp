/*
 * Fakes the connection world for controller tests. TimedHttp hands out transports that record each
 * request, optionally sleep a per-path delay on virtual time, and then answer from a script.
 * FakeControlApi plays the core's proxy-group API over a JSON map of groups. ConnectionTest
 * registers fake platform services, builds the app graph on virtual time, and overrides the API
 * client, control API, traffic feed and VPN engine providers so that they use these fakes.
 */
#include "connection_fixture.h"

#include "base/detached_task.h"

#include "platform/keychain.h"
#include "platform/preferences.h"

namespace veltvpn::test {

using namespace std::chrono_literals;

namespace {

class TimedTransport final : public HttpTransport {
public:
    explicit TimedTransport(TimedHttp& script) : _script(script) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override {
        // Captured as a local because after the co_await the coroutine must not reach the script
        // through this transport, which may be gone by then.
        TimedHttp& script = _script;
        // The token is taken before sleeping so the check after waking can tell whether the script
        // was destroyed in the meantime.
        const RunToken scriptAlive = script.token();
        script.sent.push_back(request);
        const auto delay = script.delays.find(request.url.path());
        if (delay != script.delays.end()) co_await script.timers().sleep(delay->second);
        // A request woken after the fixture is gone fails as cancelled instead of touching a
        // script that no longer exists.
        if (scriptAlive.ownerGone()) throw HttpError(HttpErrorKind::cancelled, QStringLiteral("the test is over"));
        HttpResponse response = script.answer(request);
        // With below500, a 404 is handed back as a response; with any other rule only 2xx passes,
        // and everything else is thrown as badResponse with the response attached.
        const bool accepted = request.statusRule == StatusRule::below500 ? response.status < 500
                                                                        : response.status >= 200 && response.status < 300;
        if (!accepted) throw HttpError(HttpErrorKind::badResponse, QStringLiteral("scripted"), std::move(response));
        co_return response;
    }
    void close() override {}

private:
    TimedHttp& _script;
};

}  // namespace


HttpTransportFactory TimedHttp::factory() {
    return [this] { return std::make_unique<TimedTransport>(*this); };
}

int TimedHttp::count(const QString& path) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const HttpRequest& r) { return r.url.path() == path; }));
}

FakeControlApi::FakeControlApi() {
    proxies = Json::object();
    proxies["GLOBAL"] = {{"type", "Fallback"}, {"now", "proxy"}};
    proxies["proxy"] = {{"type", "Selector"}, {"now", "auto"}, {"all", {"auto", "node-a", "node-b"}}};
    proxies["auto"] = {{"type", "URLTest"}, {"now", "node-b"}, {"all", {"node-a", "node-b"}}};
    proxies["node-a"] = {{"type", "VLESS"}};
    proxies["node-b"] = {{"type", "VLESS"}};
}

HttpResponse FakeControlApi::answer(const HttpRequest& request) {
    if (down) throw HttpError(HttpErrorKind::connectionError, QStringLiteral("refused"));
    const QString path = request.url.path();
    if (request.method == "GET" && path == "/proxies") return ScriptedHttp::json(200, {{"proxies", proxies}});
    if (request.method == "PUT" && path.startsWith("/proxies/")) {
        // Skips the nine characters of "/proxies/", so "/proxies/proxy" names the group "proxy".
        const std::string group = path.mid(9).toStdString();
        if (!proxies.contains(group)) return ScriptedHttp::json(404, {{"message", "Resource not found"}});
        if (refuseSelections) return ScriptedHttp::json(400, {{"message", "Selector update error: not found"}});
        // A body without "name" selects an empty member.
        const QString member = QString::fromStdString(request.json.value_or(Json::object()).value("name", ""));
        proxies[group]["now"] = member.toStdString();
        selections.emplace_back(QString::fromStdString(group), member);
        HttpResponse done;
        done.status = 204;
        done.body = QString();
        return done;
    }
    if (request.method == "GET" && path.startsWith("/group/") && path.endsWith("/delay")) {
        // Strips "/group/" (7) and "/delay" (6): "/group/auto/delay" gives "auto".
        const QString group = path.mid(7).chopped(6);
        if (!proxies.contains(group.toStdString())) return ScriptedHttp::json(404, {{"message", "Resource not found"}});
        groupTests.push_back(group);
        Json answered = Json::object();
        QString fastest;
        int best = 0;
        for (const auto& member : proxies[group.toStdString()].value("all", Json::array())) {
            const QString tag = QString::fromStdString(member.get<std::string>());
            const auto it = delays.find(tag);
            // A member with no scripted delay answers 42; a negative delay leaves it out of the
            // answer.
            const int delay = it == delays.end() ? 42 : it->second;
            if (delay < 0) continue;
            answered[tag.toStdString()] = delay;
            // Only a strictly smaller delay wins, so on a tie the earlier member stays: node-a 42
            // and node-b 42 pick node-a, while node-a 30 and node-b absent also pick node-a.
            if (fastest.isEmpty() || delay < best) fastest = tag, best = delay;
        }
        // If every member timed out, the group keeps its current choice and the answer is an empty
        // object.
        if (!fastest.isEmpty()) proxies[group.toStdString()]["now"] = fastest.toStdString();
        return ScriptedHttp::json(200, answered);
    }
    if (path.endsWith("/delay")) {
        // A single-node test such as "/proxies/node-a/delay" yields "node-a"; a negative delay
        // becomes a 504 and an absent one answers 42.
        const QString tag = path.mid(9).chopped(6);
        const auto it = delays.find(tag);
        if (it != delays.end() && it->second < 0) return ScriptedHttp::json(504, {{"message", "Timeout"}});
        return ScriptedHttp::json(200, {{"delay", it == delays.end() ? 42 : it->second}});
    }
    return ScriptedHttp::json(404, {{"message", "Resource not found"}});
}

ConnectionTest::ConnectionTest() {
    // Services are registered before the graph is built from the registry, and virtual time is
    // installed on the finished graph.
    platform.registerService<Keychain>(QStringLiteral("keychain"), keychain);
    platform.registerService<Preferences>(QStringLiteral("preferences"), preferences);
    platform.registerService<SystemEvents>(QStringLiteral("system_events"), events);
    graph = std::make_unique<AppGraph>(platform);
    useVirtualTime(*graph, time);

    // The default profile: the sample configuration with an active subscription expiring far in
    // the future.
    answerProfile(profileConfig(), {{"active", true}, {"expires_at", "2099-01-01T00:00:00Z"}});
    backend.answer = [this](const HttpRequest& request) {
        const QString path = request.url.path();
        if (backendDown && path.startsWith("/app/")) throw HttpError(HttpErrorKind::connectionError, QStringLiteral("refused"));
        if (path == "/app/config") return ScriptedHttp::json(200, _profile);
        // Onboarding answers only when a test has set freeHourSeconds; otherwise the request falls
        // through to 404.
        if (path == "/app/onboard" && freeHourSeconds)
            return ScriptedHttp::json(200, {{"config", Json{{"free", true}}.dump()}, {"seconds_left", *freeHourSeconds}});
        if (path == "/ip") {
            if (!exitIpAnswers) throw HttpError(HttpErrorKind::receiveTimeout, QStringLiteral("no answer"));
            return ScriptedHttp::json(200, {{"ip", "203.0.113.7"}});
        }
        if (path == "/generate_204") {
            if (!probeAnswers) throw HttpError(HttpErrorKind::connectionError, QStringLiteral("refused"));
            HttpResponse empty;
            empty.status = 204;
            empty.body = QString();
            return empty;
        }
        return ScriptedHttp::json(404, {{"error", "not found"}});
    };
    // The control API listens only while a core runs.
    control.answer = [this](const HttpRequest& request) {
        // Before the engine is built, delegate is null and the control API answers; once it
        // exists, the API refuses connections while the fake core is stopped.
        if (delegate && !delegate->running) throw HttpError(HttpErrorKind::connectionError, QStringLiteral("refused"));
        return controlApi.answer(request);
    };

    graph->overrideWith(apiClientProvider, [this](GraphHandle& handle) {
        // The probe URL's path is /generate_204, which the backend script above answers, so
        // probeAnswers controls the connectivity check.
        ApiClientSettings settings{QStringLiteral("https://one.test"), QStringLiteral("https://two.test"),
                                   {QStringLiteral("https://probe.test/generate_204")}};
        return std::make_unique<ApiClient>(backend.factory(), preferences, handle.graph().read(timersProvider),
                                           handle.graph().read(clockProvider), DeviceFacts::fromSystem(), settings);
    });
    graph->overrideWith(clashApiServiceProvider,
                        [this](GraphHandle&) {
                            return std::make_unique<ClashApiService>(control.factory(), QStringLiteral("http://127.0.0.1:9090"));
                        });
    graph->overrideWith(trafficFeedProvider, [this](GraphHandle& handle) -> std::unique_ptr<TrafficFeed> {
        auto owned = std::make_unique<FakeTrafficFeed>(handle.graph().read(timersProvider));
        // The graph owns the feed; the fixture keeps only a raw pointer so that tests can push
        // traffic.
        traffic = owned.get();
        return owned;
    });
    graph->overrideWith(vpnEngineProvider, [this](GraphHandle& handle) {
        auto owned = std::make_unique<FakeVpnDelegate>(handle.graph().read(timersProvider));
        delegate = owned.get();
        auto engine = std::make_unique<VpnEngine>(std::move(owned));
        // The engine is disposed when the graph disposes its handle, not only when the pointer is
        // freed.
        handle.onDispose([raw = engine.get()] { raw->dispose(); });
        return engine;
    });
}

ConnectionTest::~ConnectionTest() {
    // The subscription is cancelled before the graph is reset, so nothing can be appended to
    // published while the graph is torn down.
    _publishedSub.cancel();
    graph.reset();
}

VpnController& ConnectionTest::controller() {
    VpnController& c = graph->read(vpnControllerProvider);
    // Subscribes on the first call only, so stages published before a test first calls
    // controller() are not recorded.
    if (!_publishedSub.active())
        _publishedSub = c.listen([this](const VpnStatus&, const VpnStatus& next) { published.push_back(next.stage()); });
    return c;
}

void ConnectionTest::connectAndVerify() {
    signIn();
    startDetached(controller().connect(), "test connect");
    // 1700 ms covers the core's 900 ms start plus the 800 ms verification.
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
}

Json ConnectionTest::profileConfig(const std::string& marker) {
    // Tags mirror FakeControlApi's groups, so selections on the control API match the
    // configuration's outbounds.
    return {{"marker", marker},
            {"outbounds",
             {{{"type", "selector"}, {"tag", "proxy"}, {"outbounds", {"auto", "node-a", "node-b"}}},
              {{"type", "urltest"}, {"tag", "auto"}, {"outbounds", {"node-a", "node-b"}}},
              {{"type", "vless"}, {"tag", "node-a"}, {"server", "198.51.100.1"}, {"server_port", 443}},
              {{"type", "vless"}, {"tag", "node-b"}, {"server", "203.0.113.7"}, {"server_port", 443}}}}};
}

Json ConnectionTest::profileLocations() {
    return {{{"tag", "node-a"}, {"country", "Германия"}, {"city", "Франкфурт"}, {"flag", "🇩🇪"}},
            {{"tag", "node-b"}, {"country", "Нидерланды"}, {"city", "Амстердам"}, {"flag", "🇳🇱"}}};
}

void ConnectionTest::answerProfile(const Json& config, const Json& subscription, const Json& locations) {
    _profile = {{"subscription", subscription}, {"config", config}, {"locations", locations}};
}

}  // namespace veltvpn::test
