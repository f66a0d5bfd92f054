// The dev backend's profile over real loopback HTTP, checked with the key the dev build carries:
// what the demo does, byte for byte.
#include "api_client_builder.h"
#include "build_constants.h"
#include "dev_backend.h"
#include "fake_keychain.h"
#include "services/backend/api_client.h"
#include "services/account/auth_service.h"
#include "services/account/config_service.h"
#include "services/account/secure_storage_service.h"
#include "task_helpers.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// Reads a file relative to the source directory fixed at build time. A failed open is only a
// non-fatal expectation, so the caller still gets the result of readAll on an unopened file and
// fails later when parsing it.
QByteArray sourceFile(const char* path) {
    QFile file(QStringLiteral(VELTVPN_SOURCE_DIR "/") + QString::fromLatin1(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
}

class DevBackendProfileTest : public ::testing::Test {
protected:
    DevBackendProfileTest() {
        devbackend::DevBackendOptions options;
        // Port 0 for both listeners: the client below is built from the origins the backend
        // reports once it has started, not from fixed ports.
        options.primaryPort = 0;
        options.fallbackPort = 0;
        // The template and signing seed are read from the dev backend tool's own files, so the
        // profile is signed exactly as the demo signs it.
        options.profileTemplate = Json::parse(sourceFile("tools/devbackend/profile_template.json").toStdString());
        options.signingSeedBase64 = sourceFile("tools/devbackend/dev_signing_seed.txt");
        backend = std::make_unique<devbackend::DevBackend>(options);
        QString error;
        EXPECT_TRUE(backend->start(&error)) << error.toStdString();
        api = ApiClientBuilder(backend->primary().origin(), backend->fallback().origin()).make();
        auth = std::make_unique<AuthService>(*api, storage);
        // No key is passed here, so the service verifies with the build's own key. The first test
        // checks that key against the one the backend signs with.
        service = std::make_unique<ConfigService>(*api, storage, clock);  // the build's key
    }

    // Returns the backend's error text for a state change. Empty means the change was accepted,
    // which the table test asserts before each fetch.
    QString applyState(const Json& changes) {
        QString error;
        backend->applyState(changes, &error);
        return error;
    }

    std::unique_ptr<devbackend::DevBackend> backend;
    SystemClock clock;
    std::shared_ptr<FakeKeychain> keychain = std::make_shared<FakeKeychain>();
    SecureStorageService storage{keychain};
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ConfigService> service;
};

}  // namespace

TEST_F(DevBackendProfileTest, DevKeyMatchesTheDevBuildAndTheSignedProfileVerifies) {
    // If these keys differed, every signed profile from the backend would fail verification in the
    // client.
    EXPECT_EQ(backend->publicKeyBase64(), QString::fromLatin1(build::profilePublicKey));

    // The code carries surrounding spaces, and the login still yields a dev token.
    const QString token = finish(auth->loginWithCode(QStringLiteral(" a1b2c3 ")));
    EXPECT_TRUE(token.startsWith("dev-token-"));
    const ConfigResult result = finish(service->fetchConfig(token));
    const Json config = Json::parse(result.config.toStdString());
    EXPECT_EQ(config["outbounds"][0]["type"], "selector");
    EXPECT_EQ(result.locations.size(), 3);
    EXPECT_FALSE(result.subscription.isExpired(clock));
}

TEST_F(DevBackendProfileTest, SwitchesFailTheWaysTheClientHandles) {
    const QString token = finish(auth->loginWithCode(QStringLiteral("123456")));
    finish(service->fetchConfig(token));  // a cache to fall back on

    struct Case {
        Json changes;
        std::optional<QString> failure;  // none: an answer (fresh or cached)
    };
    // Cases apply one after another to the same backend state. The fourth sets the signed profile
    // back before failing the config call with 402. The last clears the /app/config failure with a
    // null and refuses the primary listener, so only the fallback can answer.
    const Case cases[] = {
        {{{"profile", "bad-signature"}}, QStringLiteral("Подпись конфига неверна")},
        {{{"profile", "expired"}}, QStringLiteral("Подписка истекла")},
        {{{"profile", "unsigned"}}, std::nullopt},
        {{{"profile", "signed"}, {"fail", {{"/app/config", "402"}}}}, QStringLiteral("Подписка истекла")},
        {{{"fail", {{"/app/config", "401"}}}}, QStringLiteral("Сессия недействительна, войдите снова")},
        {{{"fail", {{"/app/config", "500"}}}}, std::nullopt},
        {{{"fail", {{"/app/config", nullptr}}}, {"refuse_primary", true}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.changes.dump());
        ASSERT_EQ(applyState(c.changes), QString());
        // Holds the exception the fetch ended with, or null when it produced a result.
        const std::exception_ptr failure = failureOf(service->fetchConfig(token));
        if (c.failure)
            EXPECT_EQ(errorText(failure), *c.failure);
        else
            EXPECT_FALSE(failure) << errorText(failure).toStdString();
    }
    // The refuse_primary case must have reached the fallback listener at least once.
    EXPECT_GE(backend->fallback().count("/app/config"), 1);
    // An unknown profile name is rejected with a non-empty error rather than ignored.
    EXPECT_FALSE(applyState({{"profile", "nonsense"}}).isEmpty());
}
