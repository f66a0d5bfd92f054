// Headers as the server receives them.
#include "api_client_builder.h"
#include "fake_backend.h"
#include "fake_preferences.h"
#include "services/backend/api_client.h"
#include "task_helpers.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

// Names are lowercased so that order checks can find headers by a single spelling.
QByteArrayList headerNames(const ServerRequest& request) {
    QByteArrayList names;
    for (const auto& [name, value] : request.headers) names << name.toLower();
    return names;
}

class ApiClientHeadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Canned answers for every path the tests touch, so no request fails for lack of a script.
        backend.primary().answer("GET", "/app/config", ServerReply::json(200, Json::object()));
        backend.primary().answer("POST", "/app/auth", ServerReply::json(200, {{"token", "t"}}));
        backend.primary().answer("GET", "/app/version", ServerReply::json(200, {{"version", "1"}}));
        backend.primary().answer("GET", "/app/announcement", ServerReply::json(200, {{"id", 1}}));
        backend.primary().answer("GET", "/ip", ServerReply::json(200, {{"ip", "198.51.100.10"}}));
        backend.primary().answer("GET", "/generate_204", ServerReply::empty(204));
    }

    // The client is built lazily, so a test can fill the preferences, such as a stored identifier,
    // before the client first reads them.
    ApiClient& client() {
        if (!_client) {
            _client = ApiClientBuilder(backend)
                          .preferences(preferences)
                          .device(QStringLiteral("13.6.1"), QStringLiteral("Annas-Mac.local"))
                          .probeUrls({backend.primaryOrigin() + "/generate_204"})
                          .make();
        }
        return *_client;
    }

    const ServerRequest& lastRequest() { return backend.primary().requests().back(); }

    // One authorized GET; the request the fake server recorded for it is returned.
    const ServerRequest& profileRequest() {
        finish(client().getWithToken(QStringLiteral("/app/config"), QStringLiteral("secret-token")));
        return lastRequest();
    }

    FakeBackend backend;
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();

private:
    std::unique_ptr<ApiClient> _client;
};

}  // namespace

// A stored identifier is sent unchanged. Authorization comes first, followed by the device headers
// in one fixed order.
TEST_F(ApiClientHeadersTest, ProfileRequestCarriesTokenThenDeviceHeadersInOrder) {
    preferences->values.insert(QStringLiteral("onboard_hwid"), QStringLiteral("app-12-34"));
    const ServerRequest& seen = profileRequest();

    EXPECT_EQ(seen.header("User-Agent"), "VeltVPN-App");
    EXPECT_EQ(seen.header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(seen.header("x-hwid"), "app-12-34");
#if defined(Q_OS_MACOS)
    EXPECT_EQ(seen.header("x-device-os"), "macos");
#else
    EXPECT_EQ(seen.header("x-device-os"), "linux");
#endif
    EXPECT_EQ(seen.header("x-ver-os"), "13.6.1");
    EXPECT_EQ(seen.header("x-device-model"), "Annas-Mac.local");

    const QByteArrayList names = headerNames(seen);
    const qsizetype auth = names.indexOf("authorization");
    EXPECT_LT(auth, names.indexOf("x-hwid"));
    EXPECT_LT(names.indexOf("x-hwid"), names.indexOf("x-device-os"));
    EXPECT_LT(names.indexOf("x-device-os"), names.indexOf("x-ver-os"));
    EXPECT_LT(names.indexOf("x-ver-os"), names.indexOf("x-device-model"));
}

// A failing source removes its own header and every device header after it, while Authorization is
// always sent. An identifier that cannot be read, or cannot be stored when none exists yet,
// removes all four.
TEST_F(ApiClientHeadersTest, FailingSourceDropsItsHeaderAndTheOnesAfterButNeverAuthorization) {
    const auto fails = []() -> QString { throw std::runtime_error("not available"); };
    const auto works = [] { return QStringLiteral("x"); };
    struct Case {
        const char* name;
        std::optional<QString> failReads;
        std::optional<QString> failWrites;
        bool storedId;
        std::function<QString()> osVersion;
        std::function<QString()> hostName;
        QByteArrayList expected;
    };
    const QByteArrayList all{"x-hwid", "x-device-os", "x-ver-os", "x-device-model"};
    const Case cases[] = {
        {"identifier unreadable", QStringLiteral("locked"), std::nullopt, true, works, works, {}},
        {"identifier cannot be stored", std::nullopt, QStringLiteral("read-only"), false, works, works, {}},
        {"os version fails", std::nullopt, std::nullopt, true, fails, works, {"x-hwid", "x-device-os"}},
        {"host name fails", std::nullopt, std::nullopt, true, works, fails, {"x-hwid", "x-device-os", "x-ver-os"}},
        {"nothing fails", std::nullopt, std::nullopt, true, works, works, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<FakePreferences>();
        if (c.storedId) store->values.insert(QStringLiteral("onboard_hwid"), QStringLiteral("app-1-2"));
        store->failReads = c.failReads;
        store->failWrites = c.failWrites;
        // Each case gets its own client and store, so the failures of one case do not leak into
        // the next.
        ApiClient client = ApiClientBuilder(backend).preferences(store).device({c.osVersion, c.hostName}).build();

        const HttpResponse response =
            finish(client.getWithToken(QStringLiteral("/app/config"), QStringLiteral("tok")));
        EXPECT_EQ(response.status, 200);
        const ServerRequest& seen = lastRequest();
        EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
        for (const QByteArray& name : all) EXPECT_EQ(seen.hasHeader(name), c.expected.contains(name)) << name.constData();
    }
}

// With nothing stored, an identifier of the form app-N-M is made on the first profile request. It
// is saved under onboard_hwid and sent again unchanged on the second request.
TEST_F(ApiClientHeadersTest, DeviceWithoutIdentifierGetsOneOnFirstProfileRequestAndKeepsIt) {
    const QByteArray first = profileRequest().header("x-hwid");
    const QByteArray second = profileRequest().header("x-hwid");

    const auto match = QRegularExpression(QStringLiteral("^app-(\\d+)-(\\d+)$")).match(QString::fromLatin1(first));
    ASSERT_TRUE(match.hasMatch()) << first.constData();
    for (int part : {1, 2}) {
        bool ok = false;
        // 2147483648 is 2^31, so each part must fit a signed 32-bit integer; the next check
        // forbids leading zeros such as "07".
        EXPECT_LT(match.captured(part).toLongLong(&ok), 2147483648LL);
        EXPECT_TRUE(ok);
        EXPECT_FALSE(match.captured(part).startsWith('0') && match.captured(part).size() > 1);
    }
    EXPECT_EQ(second, first);
    EXPECT_EQ(std::get<QString>(preferences->values.value(QStringLiteral("onboard_hwid"))), QString::fromLatin1(first));
}

// Sign-in sends a JSON body with neither token nor device headers. The version check sends no
// token, and the announcement sends a token but no device headers.
TEST_F(ApiClientHeadersTest, SignInVersionAndAnnouncementCarryOnlyWhatTheyNeed) {
    finish(client().post(QStringLiteral("/app/auth"), Json{{"code", "a1b2c3"}}));
    const ServerRequest signIn = lastRequest();
    EXPECT_FALSE(signIn.hasHeader("Authorization"));
    EXPECT_FALSE(signIn.hasHeader("x-hwid"));
    EXPECT_EQ(signIn.header("User-Agent"), "VeltVPN-App");
    EXPECT_EQ(signIn.header("Content-Type"), "application/json");
    EXPECT_EQ(signIn.json(), (Json{{"code", "a1b2c3"}}));

    finish(client().fetchLatestVersion());
    EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
    EXPECT_EQ(lastRequest().header("User-Agent"), "VeltVPN-App");

    finish(client().fetchAnnouncement(QStringLiteral("tok")));
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer tok");
    EXPECT_FALSE(lastRequest().hasHeader("x-hwid"));
}

// Both the exit-address call and the probe close their connection and carry a "_" query item. The
// exit address also asks for no caching, and its "_" must parse as a number.
TEST_F(ApiClientHeadersTest, ExitAddressAndProbeAskForFreshAnswersOnClosingConnections) {
    EXPECT_EQ(finish(client().fetchExitIp()), QStringLiteral("198.51.100.10"));
    const ServerRequest exit = lastRequest();
    EXPECT_EQ(exit.path, "/ip");
    EXPECT_EQ(exit.header("Connection").toLower(), "close");
    EXPECT_EQ(exit.header("Cache-Control"), "no-cache");
    EXPECT_EQ(exit.header("User-Agent"), "VeltVPN-App");
    bool numeric = false;
    exit.query.queryItemValue(QStringLiteral("_")).toLongLong(&numeric);
    EXPECT_TRUE(numeric);

    EXPECT_TRUE(finish(client().probeAlive()));
    const ServerRequest probe = lastRequest();
    EXPECT_EQ(probe.path, "/generate_204");
    EXPECT_EQ(probe.header("Connection").toLower(), "close");
    EXPECT_TRUE(probe.query.hasQueryItem(QStringLiteral("_")));
}
