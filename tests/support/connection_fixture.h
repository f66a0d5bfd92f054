#pragma once

#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "fake_traffic_feed.h"
#include "fake_vpn_delegate.h"
#include "graph_fixture.h"
#include "base/run_guard.h"
#include "platform/system_events.h"
#include "services/backend/http_transport.h"
#include "state/app_providers.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace veltvpn::test {

// An HTTP seam that answers from a script after a per-path delay on virtual time, so a test can
// let a request be in flight while something else happens.
class TimedHttp {
public:
    explicit TimedHttp(Timers& timers) : _timers(timers) {}

    // Answers any status, or throws HttpError for a failure below HTTP; the request's status rule applies.
    std::function<HttpResponse(const HttpRequest&)> answer;
    std::map<QString, Millis> delays;  // by URL path
    std::vector<HttpRequest> sent;

    HttpTransportFactory factory();
    int count(const QString& path) const;
    Timers& timers() const { return _timers; }
    // Stale once the script is gone: a request the virtual clock wakes at the end of a test ends then.
    RunToken token() const { return _lifetime.token(); }

private:
    Timers& _timers;
    Lifetime _lifetime;
};

// The running core's control API: a selector "proxy" over "auto", "node-a" and "node-b", and the
// URL-test group "auto" that has picked "node-b". Remembers every switch of a group.
struct FakeControlApi {
    Json proxies;
    bool down = false;              // nothing listens
    bool refuseSelections = false;  // every switch answers 400
    std::vector<std::pair<QString, QString>> selections;  // (group, member)
    std::map<QString, int> delays;  // tag -> the delay test's answer; -1: the test timed out (504); absent: 42
    std::vector<QString> groupTests;  // groups asked to test their members; an automatic one moves to its fastest

    FakeControlApi();
    HttpResponse answer(const HttpRequest& request);
    QString now(const QString& group) const { return QString::fromStdString(proxies[group.toStdString()].value("now", "")); }
};

// Wake and network changes on demand.
class FakeSystemEvents final : public SystemEvents {
public:
    Registration onWake(std::function<void()> action) override { return _wake.add(std::move(action)); }
    Registration onNetworkChange(std::function<void()> action) override { return _network.add(std::move(action)); }
    void wake() { _wake.notify(); }
    void networkChanged() { _network.notify(); }

private:
    Listeners<> _wake;
    Listeners<> _network;
};

// A state graph with the controller's seams faked: virtual time, a scripted backend (profile, exit
// address, connectivity check), a scripted control API and an engine that plays the core.
class ConnectionTest : public ::testing::Test {
protected:
    ConnectionTest();
    ~ConnectionTest() override;

    VpnController& controller();
    void signIn() { keychain->items.insert(QStringLiteral("veltvpn_token"), QStringLiteral("token-1")); }
    VpnStage stage() { return controller().state().stage(); }
    // Signed in, connected, and the core's start (900 ms) and the verification (800 ms) passed.
    void connectAndVerify();

    // The profile the backend answers: an unsigned configuration with the selector group.
    static Json profileConfig(const std::string& marker = "first");
    void answerProfile(const Json& config, const Json& subscription, const Json& locations = profileLocations());
    // Germany on node-a, the Netherlands on node-b.
    static Json profileLocations();

    VirtualTime time;
    TimedHttp backend{time};
    TimedHttp control{time};
    FakeControlApi controlApi;
    bool exitIpAnswers = true;
    bool probeAnswers = true;
    bool backendDown = false;              // the /app/ requests find no server
    std::optional<qint64> freeHourSeconds;  // /app/onboard grants a free configuration for this long
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeSystemEvents> events = std::make_shared<FakeSystemEvents>();
    FakeVpnDelegate* delegate = nullptr;
    // The core's traffic stream and totals; nothing is pushed unless a test does.
    FakeTrafficFeed* traffic = nullptr;
    PlatformRegistry platform;
    std::unique_ptr<AppGraph> graph;
    // Stages in the order the controller published them.
    std::vector<VpnStage> published;

private:
    Registration _publishedSub;
    Json _profile;
};

// The same world outside a gtest fixture, for a test that needs a fresh one per case.
class ConnectionWorld final : public ConnectionTest {
public:
    ConnectionWorld() = default;
    void TestBody() override {}
    using ConnectionTest::answerProfile;
    using ConnectionTest::backend;
    using ConnectionTest::backendDown;
    using ConnectionTest::connectAndVerify;
    using ConnectionTest::control;
    using ConnectionTest::controlApi;
    using ConnectionTest::controller;
    using ConnectionTest::delegate;
    using ConnectionTest::exitIpAnswers;
    using ConnectionTest::graph;
    using ConnectionTest::probeAnswers;
    using ConnectionTest::profileConfig;
    using ConnectionTest::published;
    using ConnectionTest::signIn;
    using ConnectionTest::stage;
    using ConnectionTest::time;
};

}  // namespace veltvpn::test
