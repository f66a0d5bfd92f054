/*
 * Tests a SystemKeychain against the session's real keychain: a value is absent before writing,
 * round-trips after writing, is replaced by a second write, is not seen under another service
 * name, and is gone after removal. A second case checks that a text of about 200,000 characters
 * comes back unchanged. Every key a test touches is listed in written, and TearDown removes those
 * keys again.
 */
#include "platform/keychain_system.h"
#include "task_helpers.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace veltvpn;

// Writes to the real keychain of the session: the Secret Service (gnome-keyring) under scripts/test.
// Items go under a service name of their own and are deleted again.

namespace {

class SystemKeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef Q_OS_LINUX
        // An empty bus address means no Secret Service can be reached, so the test is skipped
        // rather than failed.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session bus: run through scripts/test for a session with an unlocked keyring";
#endif
    }

    void TearDown() override {
        // Removal is best effort: each failure is swallowed, so one failing key neither stops the
        // others from being removed nor fails the test during teardown.
        for (const auto& key : written) {
            try {
                test::finish(keychain.remove(key));
            } catch (...) {
            }
        }
    }

    // The pid and a random number keep names from clashing between parallel runs and with
    // leftovers from earlier runs.
    QString uniqueName(const char* what) const {
        return QStringLiteral("veltvpn-test-%1-%2-%3")
            .arg(QString::fromLatin1(what))
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate());
    }

    // Declared before keychain, so the name is already built when the keychain is constructed from
    // it.
    const QString service = uniqueName("service");
    SystemKeychain keychain{service};
    QStringList written;
};

}  // namespace

TEST_F(SystemKeychainTest, WritesReadsOverwritesAndDeletes) {
    const QString key = QStringLiteral("veltvpn_token");
    // The key is recorded before anything is written, so TearDown still removes it if an assertion
    // fails partway through.
    written << key;
    EXPECT_EQ(test::finish(keychain.read(key)), std::nullopt);

    // Non-ASCII characters check that text survives the keychain's encoding round trip.
    const QString token = QStringLiteral("tok-") + uniqueName("token") + QStringLiteral(" ✓ токен");
    test::finish(keychain.write(key, token));
    EXPECT_EQ(test::finish(keychain.read(key)), token);

    test::finish(keychain.write(key, QStringLiteral("second")));
    EXPECT_EQ(test::finish(keychain.read(key)), QStringLiteral("second"));

    // Another service name does not see the item.
    SystemKeychain other(uniqueName("other"));
    EXPECT_EQ(test::finish(other.read(key)), std::nullopt);

    test::finish(keychain.remove(key));
    EXPECT_EQ(test::finish(keychain.read(key)), std::nullopt);
    // Deleting what is not there is not an error.
    test::finish(keychain.remove(key));
}

TEST_F(SystemKeychainTest, KeepsLargeTexts) {
    const QString key = QStringLiteral("veltvpn_singbox_config");
    written << key;
    QString config = QStringLiteral("{\"outbounds\":[");
    while (config.size() < 200000) config += QStringLiteral("{\"tag\":\"node\",\"server\":\"198.51.100.7\"},");
    config += QStringLiteral("{}]}");
    test::finish(keychain.write(key, config));
    EXPECT_EQ(test::finish(keychain.read(key)), config);
}
