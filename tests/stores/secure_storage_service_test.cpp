/*
 * Tests SecureStorageService against an in-memory keychain fake. Each stored item uses its own
 * key, and the onboarding flag counts as done only for the exact text "1". clearAll removes four
 * items one at a time while keeping the onboarding flag and unrelated items. Keychain errors reach
 * the caller unchanged. keyCases pairs each key with member-function pointers to its read and
 * write, so one loop covers all four items. The provider tests check that the graph builds the
 * service on the keychain registered with the platform.
 */
#include "fake_keychain.h"
#include "platform/platform_registry.h"
#include "services/account/secure_storage_service.h"
#include "state/app_providers.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

namespace {

using Read = QCoro::Task<std::optional<QString>> (SecureStorageService::*)();
using Write = QCoro::Task<> (SecureStorageService::*)(QString);

struct KeyCase {
    const char* key;
    Read read;
    Write write;
};

const KeyCase keyCases[] = {
    {"veltvpn_token", &SecureStorageService::readToken, &SecureStorageService::writeToken},
    {"veltvpn_singbox_config", &SecureStorageService::readConfig, &SecureStorageService::writeConfig},
    {"veltvpn_subscription", &SecureStorageService::readSubscription, &SecureStorageService::writeSubscription},
    {"veltvpn_locations", &SecureStorageService::readLocations, &SecureStorageService::writeLocations},
};

class SecureStorageServiceTest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeKeychain> keychain = std::make_shared<test::FakeKeychain>();
    SecureStorageService storage{keychain};

    // Puts every keyCases item plus the onboarding flag into the fake, so clearAll and the error
    // tests have items to keep or to fail on.
    void fillAll() {
        for (const auto& c : keyCases) keychain->items.insert(QString::fromLatin1(c.key), QStringLiteral("old"));
        keychain->items.insert(QStringLiteral("veltvpn_onboarding_done"), QStringLiteral("1"));
    }
};

}  // namespace

// Clearing between cases lets the map comparison show that each write touched exactly one key.
TEST_F(SecureStorageServiceTest, EachOperationUsesItsOwnKey) {
    for (const auto& c : keyCases) {
        SCOPED_TRACE(c.key);
        keychain->items.clear();
        EXPECT_EQ(test::finish((storage.*c.read)()), std::nullopt);

        const QString value = QStringLiteral("value of ") + QString::fromLatin1(c.key) + QStringLiteral(" ✓");
        test::finish((storage.*c.write)(value));
        EXPECT_EQ(keychain->items, (QMap<QString, QString>{{QString::fromLatin1(c.key), value}}));
        EXPECT_EQ(test::finish((storage.*c.read)()), value);
    }
}

// Only the exact text "1" counts as done. "0", "true", " 1" with a leading space, an empty string
// and a missing item all read as not done.
TEST_F(SecureStorageServiceTest, OnboardingIsDoneOnlyForTheTextOne) {
    const std::pair<std::optional<QString>, bool> cases[] = {
        {std::nullopt, false}, {QStringLiteral("1"), true},  {QStringLiteral("0"), false},
        {QStringLiteral("true"), false}, {QStringLiteral(" 1"), false}, {QString(), false},
    };
    for (const auto& [stored, done] : cases) {
        SCOPED_TRACE(stored.value_or(QStringLiteral("<absent>")).toStdString());
        keychain->items.clear();
        if (stored) keychain->items.insert(QStringLiteral("veltvpn_onboarding_done"), *stored);
        EXPECT_EQ(test::finish(storage.isOnboardingDone()), done);
    }

    keychain->items.clear();
    test::finish(storage.setOnboardingDone());
    EXPECT_EQ(keychain->items.value(QStringLiteral("veltvpn_onboarding_done")), QStringLiteral("1"));
    EXPECT_TRUE(test::finish(storage.isOnboardingDone()));
}

// With 10 ms per keychain call, the first removal starts at once and the second starts after 10
// ms. Advancing 30 ms more finishes the third and fourth. Latency is then switched off so the
// later isOnboardingDone completes without advancing the clock.
TEST_F(SecureStorageServiceTest, ClearAllRemovesTokenAndProfileOneAfterAnotherAndKeepsTheIntroductionFlag) {
    test::VirtualTime time;
    keychain->setLatency(&time, 10ms);
    fillAll();
    keychain->items.insert(QStringLiteral("unrelated"), QStringLiteral("kept"));

    auto task = storage.clearAll();
    // Each removal starts only when the previous one has finished.
    EXPECT_EQ(keychain->journal, QStringList{QStringLiteral("remove veltvpn_token")});
    time.advance(10ms);
    EXPECT_EQ(keychain->journal.size(), 2);
    time.advance(30ms);
    test::finish(std::move(task));
    keychain->setLatency(nullptr, 0ms);

    EXPECT_EQ(keychain->journal, (QStringList{QStringLiteral("remove veltvpn_token"),
                                              QStringLiteral("remove veltvpn_singbox_config"),
                                              QStringLiteral("remove veltvpn_subscription"),
                                              QStringLiteral("remove veltvpn_locations")}));
    EXPECT_EQ(keychain->items, (QMap<QString, QString>{{QStringLiteral("veltvpn_onboarding_done"), QStringLiteral("1")},
                                                       {QStringLiteral("unrelated"), QStringLiteral("kept")}}));
    EXPECT_TRUE(test::finish(storage.isOnboardingDone()));
}

// Every read fails with the fake's message unchanged, and a failed write leaves the stored token
// as it was. With removals failing, clearAll stops after its first attempt, so the journal holds
// only the token removal.
TEST_F(SecureStorageServiceTest, KeychainErrorsReachTheCallerUnchanged) {
    fillAll();
    keychain->failReads = QStringLiteral("The keychain is locked");
    for (const auto& c : keyCases) {
        try {
            test::finish((storage.*c.read)());
            ADD_FAILURE() << "read of " << c.key << " did not fail";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The keychain is locked"));
        }
    }
    // Not swallowed into "not done": the caller decides.
    EXPECT_THROW(test::finish(storage.isOnboardingDone()), KeychainError);

    keychain->failWrites = QStringLiteral("denied");
    EXPECT_THROW(test::finish(storage.writeToken(QStringLiteral("new"))), KeychainError);
    EXPECT_THROW(test::finish(storage.setOnboardingDone()), KeychainError);
    EXPECT_EQ(keychain->items.value(QStringLiteral("veltvpn_token")), QStringLiteral("old"));

    // A failed removal stops the sign-out's clearing there.
    keychain->failRemoves = QStringLiteral("denied");
    keychain->journal.clear();
    EXPECT_THROW(test::finish(storage.clearAll()), KeychainError);
    EXPECT_EQ(keychain->journal, QStringList{QStringLiteral("remove veltvpn_token")});
}

// Two reads return the same service object, and its write lands in the registered fake.
TEST(SecureStorageProviderTest, UsesTheRegisteredKeychain) {
    PlatformRegistry platform;
    auto keychain = std::make_shared<test::FakeKeychain>();
    platform.registerService<Keychain>(QStringLiteral("keychain"), keychain);
    AppGraph graph(platform);

    auto& storage = graph.read(secureStorageProvider);
    EXPECT_EQ(&storage, &graph.read(secureStorageProvider));
    test::finish(storage.writeToken(QStringLiteral("t")));
    EXPECT_EQ(keychain->items.value(QStringLiteral("veltvpn_token")), QStringLiteral("t"));
}

// With no keychain registered, the provider still builds a service, but every operation throws
// KeychainError.
TEST(SecureStorageProviderTest, WithoutAKeychainEveryOperationFails) {
    PlatformRegistry platform;
    AppGraph graph(platform);
    auto& storage = graph.read(secureStorageProvider);
    EXPECT_THROW(test::finish(storage.readToken()), KeychainError);
    EXPECT_THROW(test::finish(storage.writeToken(QStringLiteral("t"))), KeychainError);
    EXPECT_THROW(test::finish(storage.isOnboardingDone()), KeychainError);
    EXPECT_THROW(test::finish(storage.clearAll()), KeychainError);
}
