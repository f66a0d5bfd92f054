/*
 * Tests the settings layer at two levels. SettingsService loads and stores an AppSettings record
 * in the preferences store under fixed keys. The notifier from settingsProvider starts from the
 * defaults, switches to the stored record once it loads, and publishes a change only after the
 * store accepts it. The fixture constructor registers a FakePreferences after the graph member
 * exists but before any test reads through it. Tests slow the fake down with the virtual clock to
 * observe states between reads and writes.
 */
#include "fake_preferences.h"
#include "platform/platform_registry.h"
#include "state/app_providers.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

namespace {

// The key names are spelled out here, so the tests pin the stored keys instead of only reusing the
// service's constants.
const QString autoConnectKey = QStringLiteral("setting_auto_connect");
const QString killSwitchKey = QStringLiteral("setting_kill_switch");
const QString lockServerKey = QStringLiteral("setting_lock_server");
const QString excludedAppsKey = QStringLiteral("setting_excluded_apps");

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() { platform.registerService<Preferences>(QStringLiteral("preferences"), preferences); }

    std::shared_ptr<test::FakePreferences> preferences = std::make_shared<test::FakePreferences>();
    PlatformRegistry platform;
    AppGraph graph{platform};
    test::VirtualTime time;
};

}  // namespace

// copyWith with an empty argument changes nothing, and each designated field it names replaces
// only that field. The default record has the first three flags off and no excluded apps.
TEST(AppSettingsTest, CopyWithReplacesOnlyTheGivenFields) {
    const AppSettings base{true, false, true, {QStringLiteral("Safari")}};
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(base.copyWith({.lockServer = false}), (AppSettings{true, false, false, {QStringLiteral("Safari")}}));
    EXPECT_EQ(base.copyWith({.autoConnect = false, .killSwitch = true, .excludedApps = QSet<QString>{}}),
              (AppSettings{false, true, true, {}}));
    EXPECT_EQ(AppSettings{}, (AppSettings{false, false, false, {}}));
}

TEST_F(SettingsTest, AFreshInstallationLoadsTheDefaults) {
    EXPECT_EQ(test::finish(graph.read(settingsServiceProvider).load()), AppSettings{});
}

// The duplicate "a" collapses into one entry of the set, and the unrelated key is ignored.
TEST_F(SettingsTest, LoadReadsTheFourKeysAndDropsRepeatedApplications) {
    preferences->values = {{autoConnectKey, true},
                           {killSwitchKey, true},
                           {lockServerKey, false},
                           {excludedAppsKey, QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}},
                           {QStringLiteral("setting_other"), QStringLiteral("ignored")}};
    EXPECT_EQ(test::finish(graph.read(settingsServiceProvider).load()),
              (AppSettings{true, true, false, {QStringLiteral("a"), QStringLiteral("b")}}));
}

// Notifications default to on, and turning them off stores false under its own key. Setting
// notifications back to true on the loaded record gives the default record, because no other field
// was stored.
TEST_F(SettingsTest, NotificationsAreOnUnlessStoredOffUnderTheirOwnKey) {
    auto& service = graph.read(settingsServiceProvider);
    EXPECT_TRUE(test::finish(service.load()).notifications);
    test::finish(service.setNotifications(false));
    EXPECT_EQ(preferences->values.value(QStringLiteral("setting_notifications")), PreferenceValue(false));
    const AppSettings loaded = test::finish(service.load());
    EXPECT_FALSE(loaded.notifications);
    EXPECT_EQ(loaded.copyWith({.notifications = true}), AppSettings{});
    // The keys of the settings before it stay as they were.
    EXPECT_STREQ(SettingsService::autoConnectKey, "setting_auto_connect");
    EXPECT_STREQ(SettingsService::killSwitchKey, "setting_kill_switch");
    EXPECT_STREQ(SettingsService::lockServerKey, "setting_lock_server");
    EXPECT_STREQ(SettingsService::excludedAppsKey, "setting_excluded_apps");
}

TEST_F(SettingsTest, SettingOneFieldKeepsTheOthersAsStored) {
    preferences->values = {{lockServerKey, true}, {excludedAppsKey, QStringList{QStringLiteral("x")}}};
    auto& service = graph.read(settingsServiceProvider);
    test::finish(service.setAutoConnect(true));
    EXPECT_EQ(test::finish(service.load()), (AppSettings{true, false, true, {QStringLiteral("x")}}));
    test::finish(service.setLockServer(false));
    EXPECT_EQ(preferences->values.value(lockServerKey), PreferenceValue(false));
    EXPECT_EQ(preferences->values.value(autoConnectKey), PreferenceValue(true));
}

// Each case stores one key with a type its field cannot hold. load must fail instead of falling
// back to the default.
TEST_F(SettingsTest, AStoredValueOfTheWrongTypeFailsTheLoad) {
    const std::pair<QString, PreferenceValue> cases[] = {
        {autoConnectKey, QStringLiteral("true")},
        {killSwitchKey, qint64(1)},
        {lockServerKey, QStringList{}},
        {excludedAppsKey, QStringLiteral("Safari")},
    };
    auto& service = graph.read(settingsServiceProvider);
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key.toStdString());
        preferences->values = {{key, value}};
        EXPECT_THROW(test::finish(service.load()), PreferenceTypeError);
    }
}

// The load reads six keys one after another, so with 50 ms per read it completes at 300 ms. The
// listener must then see exactly one publication, the loaded record.
TEST_F(SettingsTest, TheNotifierShowsTheDefaultsUntilTheStoredRecordHasLoaded) {
    preferences->values = {{autoConnectKey, true}, {lockServerKey, true}};
    preferences->setLatency(&time, 50ms);
    auto& notifier = graph.read(settingsProvider);
    std::vector<AppSettings> published;
    auto subscription = notifier.listen([&](const AppSettings&, const AppSettings& next) { published.push_back(next); });

    EXPECT_EQ(notifier.state(), AppSettings{});
    time.advance(299ms);  // five reads done, the sixth (the notifications switch) still under way
    EXPECT_EQ(notifier.state(), AppSettings{});
    time.advance(60ms);
    EXPECT_EQ(notifier.state(), (AppSettings{true, false, true, {}}));
    EXPECT_EQ(published.size(), 1u);
}

// The wrong type makes the initial load fail, so the notifier keeps the defaults. A later set
// still writes and publishes only its own field.
TEST_F(SettingsTest, TheNotifierKeepsItsStateWhenTheStoredRecordIsUnreadable) {
    preferences->values = {{lockServerKey, QStringLiteral("yes")}};
    auto& notifier = graph.read(settingsProvider);
    EXPECT_EQ(notifier.state(), AppSettings{});

    // Setting still works, and replaces only its own field.
    test::finish(notifier.setAutoConnect(true));
    EXPECT_EQ(notifier.state(), (AppSettings{true, false, false, {}}));
}

// While the 10 ms write is pending, the state still shows the old lock flag, and the selector
// listener sees a single change to true. When writes fail, both setters throw, and the state stays
// as the last successful write left it.
TEST_F(SettingsTest, TheNotifierPublishesAChangeOnlyOnceTheStoreHasIt) {
    preferences->values = {{killSwitchKey, true}, {excludedAppsKey, QStringList{QStringLiteral("x")}}};
    auto& notifier = graph.read(settingsProvider);
    const AppSettings loaded{false, true, false, {QStringLiteral("x")}};
    ASSERT_EQ(notifier.state(), loaded);

    preferences->setLatency(&time, 10ms);
    std::vector<bool> lockChanges;
    auto subscription = notifier.listen([](const AppSettings& s) { return s.lockServer; },
                                        std::function<void(const bool&, const bool&)>(
                                            [&](const bool&, const bool& next) { lockChanges.push_back(next); }));
    auto task = notifier.setLockServer(true);
    EXPECT_FALSE(notifier.state().lockServer);
    time.advance(10ms);
    test::finish(std::move(task));
    EXPECT_EQ(notifier.state(), loaded.copyWith({.lockServer = true}));
    EXPECT_EQ(lockChanges, std::vector<bool>{true});
    preferences->setLatency(nullptr, 0ms);

    preferences->failWrites = QStringLiteral("disk full");
    EXPECT_THROW(test::finish(notifier.setAutoConnect(true)), PreferencesError);
    EXPECT_THROW(test::finish(notifier.setLockServer(false)), PreferencesError);
    EXPECT_EQ(notifier.state(), loaded.copyWith({.lockServer = true}));
}

// The set issued at 10 ms completes at 60 ms, after the load has already read autoConnect as
// false. When the load completes at 300 ms, it must keep autoConnect true while still taking
// killSwitch from the store.
TEST_F(SettingsTest, AChangeMadeWhileLoadingIsNotUndoneByTheLoad) {
    preferences->values = {{autoConnectKey, false}, {killSwitchKey, true}};
    preferences->setLatency(&time, 50ms);
    auto& notifier = graph.read(settingsProvider);  // reads take 6 × 50 ms
    time.advance(10ms);
    auto task = notifier.setAutoConnect(true);  // lands at 60 ms, after the load read the old value
    time.advance(60ms);
    test::finish(std::move(task));
    EXPECT_TRUE(notifier.state().autoConnect);
    time.advance(300ms);
    EXPECT_EQ(notifier.state(), (AppSettings{true, true, false, {}}));
}

// With no preferences store in the registry, load throws PreferencesError. The notifier still
// builds with the defaults, and a failing set leaves them unchanged.
TEST_F(SettingsTest, WithoutAPreferencesStoreTheServiceFailsAndTheNotifierKeepsTheDefaults) {
    PlatformRegistry empty;
    AppGraph bare(empty);
    EXPECT_THROW(test::finish(bare.read(settingsServiceProvider).load()), PreferencesError);
    auto& notifier = bare.read(settingsProvider);
    EXPECT_EQ(notifier.state(), AppSettings{});
    EXPECT_THROW(test::finish(notifier.setLockServer(true)), PreferencesError);
    EXPECT_EQ(notifier.state(), AppSettings{});
}
