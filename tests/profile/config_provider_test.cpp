// The graph entries of the profile: no token means no request; auto-disposed values fetch anew.
#include "api_client_builder.h"
#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "graph_fixture.h"
#include "platform/keychain.h"
#include "platform/preferences.h"
#include "state/app_providers.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// Wires an AppGraph to fakes. The keychain and preferences are registered with the platform
// registry, time is virtual, and apiClientProvider is replaced so the graph's API client sends
// through ScriptedHttp.
class ConfigProviderTest : public ::testing::Test {
protected:
    ConfigProviderTest() {
        platform.registerService<Keychain>(QStringLiteral("keychain"), keychain);
        platform.registerService<Preferences>(QStringLiteral("preferences"), preferences);
        useVirtualTime(graph, time);
        graph.overrideWith(apiClientProvider, [this](GraphHandle& handle) {
            return ApiClientBuilder(http)
                .preferences(preferences)
                .time(handle.graph().read(timersProvider), handle.graph().read(clockProvider))
                .make();
        });
        // Only /app/config answers, with an unsigned profile whose config is an object; every
        // other path gets 404.
        http.answer = [](const HttpRequest& request) {
            if (request.url.path() != "/app/config") return ScriptedHttp::json(404, Json::object());
            return ScriptedHttp::json(200, {{"subscription", {{"active", true}}},
                                            {"config", {{"outbounds", Json::array()}}},
                                            {"locations", Json::array({{{"tag", "de"}}})}});
        };
    }

    VirtualTime time;
    ScriptedHttp http;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    PlatformRegistry platform;
    // Declared after the registry it takes, because members are built in declaration order; it is
    // also destroyed first.
    AppGraph graph{platform};
};

}  // namespace

TEST_F(ConfigProviderTest, WithoutTokenTheProfileFailsWithNotSignedInAndSendsNothing) {
    // No token is stored, so the watch lands in the error phase at once.
    auto watch = graph.watch(configProvider);
    ASSERT_EQ(watch->phase(), AsyncValue<ConfigResult>::Phase::error);
    EXPECT_EQ(watch->errorMessage(), "Не авторизован");
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(ConfigProviderTest, EachNewWatcherAfterDisposalFetchesAgain) {
    // Stores the token under the key the provider reads.
    keychain->items.insert(QStringLiteral("veltvpn_token"), QStringLiteral("tok"));
    {
        auto watch = graph.watch(configProvider);
        ASSERT_EQ(watch->phase(), AsyncValue<ConfigResult>::Phase::data);
        // The config object comes out as compact JSON text.
        EXPECT_EQ(watch->value()->config, R"({"outbounds":[]})");
        EXPECT_EQ(graph.currentValueOrNothing(configProvider)->locations.size(), 1);
    }
    EXPECT_FALSE(graph.isAlive(&configProvider));
    EXPECT_FALSE(graph.currentValueOrNothing(configProvider));

    auto again = graph.watch(configProvider);
    EXPECT_EQ(again->phase(), AsyncValue<ConfigResult>::Phase::data);
    ASSERT_EQ(http.requestsTo("/app/config").size(), 2u);
    // The second request again carries the token, in the second header, as a bearer value.
    EXPECT_EQ(http.requestsTo("/app/config")[1].headers.at(1).second, "Bearer tok");
}

TEST_F(ConfigProviderTest, CachedLocationsComeFromTheKeychain) {
    keychain->items.insert(QStringLiteral("veltvpn_locations"), QStringLiteral(R"([{"tag":"nl","city":"Amsterdam"}])"));
    // Read from the keychain alone, with no request.
    auto watch = graph.watch(cachedLocationsProvider);
    ASSERT_EQ(watch->phase(), AsyncValue<QList<ServerLocation>>::Phase::data);
    ASSERT_EQ(watch->value()->size(), 1);
    EXPECT_EQ(watch->value()->at(0).city, "Amsterdam");
    EXPECT_TRUE(http.sent.empty());
}
