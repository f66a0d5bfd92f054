// Which announcements are unseen, and the high-water mark of what was seen.
#include "api_client_builder.h"
#include "fake_backend_http.h"
#include "fake_keychain.h"
#include "fake_preferences.h"
#include "services/account/announcement_service.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"
#include "services/account/secure_storage_service.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// Preferences key holding the highest announcement id marked as seen.
const QString lastSeenKey = QStringLiteral("announcement_last_seen_id");

class AnnouncementServiceTest : public ::testing::Test {
protected:
    // A stored token lets fetchUnseen go ahead and send its request.
    AnnouncementServiceTest() { keychain->items.insert(QStringLiteral("veltvpn_token"), QStringLiteral("tok")); }

    void serve(Json announcement) {
        // The announcement is captured by value, so the served JSON outlives the call to serve.
        http.answer = [announcement](const HttpRequest&) { return ScriptedHttp::json(200, announcement); };
    }
    // With ScriptedHttp the check finishes without moving the clock, which the EXPECT confirms.
    Started<std::optional<Json>> fetchUnseen() {
        Started<std::optional<Json>> call(service.fetchUnseen());
        EXPECT_TRUE(call.done());
        return call;
    }

    ScriptedHttp http;
    VirtualTime time;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    SecureStorageService storage{keychain};
    ApiClient api = ApiClientBuilder(http).preferences(preferences).time(time, time).build();
    AuthService auth{api, storage};
    AnnouncementService service{api, auth, preferences};
};

}  // namespace

TEST_F(AnnouncementServiceTest, OnlyIdsAboveTheLastSeenOneAreUnseen) {
    struct Case {
        std::optional<qint64> lastSeen;
        Json id;
        bool unseen;
    };
    // Unseen only when the id is above the mark; with no mark, ids 0 and −2 are not unseen, and
    // fractions are cut to whole numbers, so 6.9 is not above 6 while 7.2 is.
    const Case cases[] = {
        {5, 5, false}, {5, 6, true}, {7, 3, false}, {std::nullopt, 1, true}, {std::nullopt, 0, false},
        {std::nullopt, -2, false}, {6, 6.9, false}, {6, 7.2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.dump() + " after " + std::to_string(c.lastSeen.value_or(-1)));
        // Each case starts with an empty preferences store, so no earlier mark carries over.
        preferences->values.clear();
        if (c.lastSeen) preferences->values.insert(lastSeenKey, *c.lastSeen);
        serve({{"id", c.id}, {"title", "T"}, {"body", "B"}});
        const auto call = fetchUnseen();
        ASSERT_TRUE(call.value().has_value() == c.unseen);
        if (c.unseen) EXPECT_EQ((*call.value())["title"], "T");
    }
}

TEST_F(AnnouncementServiceTest, MarkSeenStoresTheIdSoItIsNotOfferedAgain) {
    serve({{"id", 6}});
    ASSERT_TRUE(fetchUnseen().value());
    // idOf reads the id from the fetched announcement, and markSeen stores it as qint64 under the
    // mark key.
    answerNow(service.markSeen(AnnouncementService::idOf(*fetchUnseen().value())));
    EXPECT_EQ(std::get<qint64>(preferences->values.value(lastSeenKey)), 6);
    EXPECT_FALSE(fetchUnseen().value());
}

// Without a stored token the check returns nothing and sends no request.
TEST_F(AnnouncementServiceTest, NothingWithoutATokenAndNoRequest) {
    keychain->items.clear();
    serve({{"id", 9}});
    EXPECT_FALSE(fetchUnseen().value());
    EXPECT_TRUE(http.sent.empty());
}

TEST_F(AnnouncementServiceTest, BadIdOrFailingStoreFailsTheCheck) {
    // A text id is a failure of the check, not an empty result.
    serve({{"id", "9"}});
    EXPECT_TRUE(fetchUnseen().failed());

    serve({{"id", 9}});
    // A mark that is not a number fails the check too.
    preferences->values.insert(lastSeenKey, QStringLiteral("seven"));
    EXPECT_TRUE(fetchUnseen().failed());

    preferences->values.clear();
    preferences->failReads = QStringLiteral("unavailable");
    EXPECT_TRUE(fetchUnseen().failed());
}

TEST_F(AnnouncementServiceTest, AnnouncementRequestCarriesTheToken) {
    serve({{"id", 1}});
    fetchUnseen();
    ASSERT_EQ(http.sent.size(), 1u);
    EXPECT_EQ(http.sent[0].request.url.toString(), "https://one.test/app/announcement");
    bool authorized = false;
    // The header name must match exactly, and its value must carry the stored token after "Bearer
    // ".
    for (const auto& [name, value] : http.sent[0].request.headers) authorized |= name == "Authorization" && value == "Bearer tok";
    EXPECT_TRUE(authorized);
}
