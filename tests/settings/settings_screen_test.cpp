// The settings screen over the real state graph: switches, language, profile refresh, version, log-out.
#include "settings_fixture.h"

#include "views/list_row.h"
#include "views/modal_dialog.h"
#include "views/title_bar.h"
#include "views/themed_label.h"
#include "views/toggle_switch.h"

#include <QPointer>

using namespace veltvpn;
using namespace veltvpn::test;
using namespace std::chrono_literals;

namespace {

QString rowSubtitle(const SettingsTest* test, const char* row);

// Typed lookups by object name. title reads the settings screen's own TitleBar.
class SettingsScreenTest : public SettingsTest {
protected:
    ListRow* row(const char* name) const { return find<ListRow>(name); }
    ToggleSwitch* toggle(const char* name) const { return find<ToggleSwitch>(name); }
    QString title() const { return settings->findChild<TitleBar*>()->title(); }
};

}  // namespace

TEST_F(SettingsScreenTest, EachSwitchIsStoredAndSurvivesARestartOfTheGraph) {
    openSettings();
    ASSERT_FALSE(toggle("autoConnectSwitch")->isChecked());
    ASSERT_FALSE(toggle("lockServerSwitch")->isChecked());

    toggle("autoConnectSwitch")->click();
    EXPECT_EQ(preferences->values.value("setting_auto_connect"), PreferenceValue(true));
    EXPECT_TRUE(toggle("autoConnectSwitch")->isChecked());
    // lockServer was never touched, so its key is absent rather than stored as false.
    EXPECT_FALSE(preferences->values.contains("setting_lock_server"));

    row("lockServerRow")->click();  // the whole row asks the switch
    EXPECT_EQ(preferences->values.value("setting_lock_server"), PreferenceValue(true));
    EXPECT_TRUE(toggle("lockServerSwitch")->isChecked());
    // The settings provider's state follows the stored value, not just the widget.
    EXPECT_TRUE(graph->read(settingsProvider).state().lockServer);

    // A new run: a new graph and root over the same stores.
    root.reset();
    // Only the graph and root are rebuilt; the platform and its fake stores carry over, which is
    // what makes the values survive.
    graph = std::make_unique<AppGraph>(platform);
    // The fresh graph must be put on the virtual clock again before the root is built over it.
    useVirtualTime(*graph, time);
    openSettings();
    EXPECT_TRUE(toggle("autoConnectSwitch")->isChecked());
    EXPECT_TRUE(toggle("lockServerSwitch")->isChecked());

    toggle("autoConnectSwitch")->click();
    EXPECT_EQ(preferences->values.value("setting_auto_connect"), PreferenceValue(false));
    EXPECT_FALSE(toggle("autoConnectSwitch")->isChecked());
    EXPECT_TRUE(toggle("lockServerSwitch")->isChecked());
}

// Notifications is on before anything is stored, so the first click stores false rather than true.
TEST_F(SettingsScreenTest, NotificationsAreOnByDefaultAndTheSwitchStoresThemOff) {
    openSettings();
    EXPECT_EQ(row("notificationsRow")->title(), "Notifications");
    ASSERT_TRUE(toggle("notificationsSwitch")->isChecked());
    toggle("notificationsSwitch")->click();
    EXPECT_EQ(preferences->values.value("setting_notifications"), PreferenceValue(false));
    EXPECT_FALSE(graph->read(settingsProvider).state().notifications);
    // Only its own key is written.
    EXPECT_FALSE(preferences->values.contains("setting_auto_connect"));

    root.reset();
    graph = std::make_unique<AppGraph>(platform);
    useVirtualTime(*graph, time);
    openSettings();
    EXPECT_FALSE(toggle("notificationsSwitch")->isChecked());
}

// With failWrites set the store rejects the write. Both the switch and the provider stay off, so
// the view never runs ahead of storage.
TEST_F(SettingsScreenTest, AFailedWriteLeavesTheSwitchWhereItWas) {
    openSettings();
    preferences->failWrites = QStringLiteral("disk full");
    toggle("autoConnectSwitch")->click();
    EXPECT_FALSE(toggle("autoConnectSwitch")->isChecked());
    EXPECT_FALSE(graph->read(settingsProvider).state().autoConnect);
}

// The stored locale is optional: nullopt means following the system list passed to openSettings,
// here en-US. Every open screen, including the probe below, must re-render on a change.
TEST_F(SettingsScreenTest, LanguageSwitchReRendersEveryOpenScreen) {
    openSettings({"en-US"});
    EXPECT_EQ(title(), "Settings");
    EXPECT_EQ(row("languageRow")->subtitle(), "System");
    EXPECT_EQ(home->label->text(), "Back");

    // The dialog marks the current choice: none, so the system option.
    click("languageRow");
    ASSERT_NE(find("languageDialog"), nullptr);
    const QStringList options{"languageOption_system", "languageOption_en", "languageOption_ru", "languageOption_zh"};
    for (const QString& option : options)
        EXPECT_EQ(find(option)->property("chosen").toBool(), option == "languageOption_system") << option.toStdString();
    EXPECT_EQ(find<ListRow>("languageOption_system")->title(), "System");

    click("languageOption_ru");
    flushDeletes();
    EXPECT_EQ(find("languageDialog"), nullptr);
    // Choosing an option stores its code and closes the dialog; the texts then come from the
    // Russian table.
    EXPECT_EQ(graph->read(localeProvider).state(), std::optional<QString>("ru"));
    EXPECT_EQ(title(), "Настройки");
    EXPECT_EQ(row("autoConnectRow")->title(), "Авто-подключение при запуске");
    EXPECT_EQ(row("languageRow")->subtitle(), "Русский");
    EXPECT_EQ(home->label->text(), "Назад");  // the screen below switched too

    click("languageRow");
    // Reopening marks the stored choice, and no longer the system option.
    EXPECT_TRUE(find("languageOption_ru")->property("chosen").toBool());
    EXPECT_FALSE(find("languageOption_system")->property("chosen").toBool());
    click("languageOption_zh");
    EXPECT_EQ(title(), "设置");
    EXPECT_EQ(row("languageRow")->subtitle(), "中文");
    EXPECT_EQ(row("logOutRow")->title(), "退出账号");
    EXPECT_EQ(home->label->text(), "返回");

    // Back to the system language.
    click("languageRow");
    // The system option clears the stored code back to nullopt, and the texts return to the en-US
    // system language.
    click("languageOption_system");
    EXPECT_EQ(graph->read(localeProvider).state(), std::nullopt);
    EXPECT_EQ(title(), "Settings");
    EXPECT_EQ(row("languageRow")->subtitle(), "System");
}

TEST_F(SettingsScreenTest, DismissingTheLanguageDialogChangesNothing) {
    openSettings();
    click("languageRow");
    auto* dialog = find<ModalDialog>("languageDialog");
    ASSERT_NE(dialog, nullptr);
    // Dismissing closes the dialog without storing any locale.
    dialog->dismiss();
    flushDeletes();
    EXPECT_EQ(find("languageDialog"), nullptr);
    EXPECT_EQ(graph->read(localeProvider).state(), std::nullopt);
}

TEST_F(SettingsScreenTest, VersionRowAppearsOnceTheVersionIsKnown) {
    openSettings();
    // Shown only when the version load succeeds; the subtitle is the version followed by the build
    // in brackets.
    EXPECT_TRUE(row("versionRow")->isVisibleTo(settings));
    EXPECT_EQ(row("versionRow")->subtitle(), "1.4.2 (17)");
}

TEST_F(SettingsScreenTest, VersionRowIsAbsentWithoutVersionInformation) {
    // The override throws before co_return, so the version load always fails and the row stays
    // hidden instead of showing an empty version.
    graph->overrideWith(appVersionProvider, [](GraphHandle&) -> QCoro::Task<QString> {
        throw UserError(QStringLiteral("no version"));
        co_return QString();
    });
    openSettings();
    EXPECT_FALSE(row("versionRow")->isVisibleTo(settings));
}

TEST_F(SettingsScreenTest, ProfileRefreshReportsSuccessAndFailureWithoutTheErrorText) {
    // signIn supplies a token, so the first refresh calls /app/config exactly once and succeeds.
    signIn();
    openSettings();
    click("refreshRow");
    EXPECT_EQ(backend.count("/app/config"), 1);
    EXPECT_EQ(message(), "Profile updated");

    // Without a token the profile fails with its own text, which is not shown.
    time.advance(5s);
    keychain->items.remove("veltvpn_token");
    click("refreshRow");
    EXPECT_EQ(message(), "Update failed");
}

TEST_F(SettingsScreenTest, RefreshMessageIsShownAfterLeavingTheScreen) {
    signIn();
    // The 2s delay lets the reply land after the screen is popped and deleted. The message still
    // appears because it goes to the root's message area, not to the screen.
    backend.delays["/app/config"] = 2s;
    openSettings();
    click("refreshRow");
    root->navigator().pop();
    flushDeletes();
    time.advance(2s);
    EXPECT_EQ(message(), "Profile updated");
}

TEST_F(SettingsScreenTest, SupportRowOpensTheBot) {
    openSettings();
    click("supportRow");
    // The open seam is called once, with supportUrl, and the link uses https.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], SettingsScreen::supportUrl());
    EXPECT_EQ(opened[0].scheme(), "https");
}

TEST_F(SettingsScreenTest, LogOutStopsTheTunnelAndLeavesOnlySignIn) {
    signIn();
    auto connecting = controller().connect();
    // 1700ms of virtual time lets the fake engine reach connected before settings opens.
    time.advance(1700ms);
    ASSERT_EQ(stage(), VpnStage::connected);
    openSettings();
    // QPointer turns null when its widget is deleted, so these prove home and settings were
    // destroyed, not only hidden.
    QPointer<QWidget> homeGuard = home, settingsGuard = settings;

    click("logOutRow");
    time.advance(3s);  // the engine's stop
    flushDeletes();

    EXPECT_EQ(stage(), VpnStage::disconnected);
    EXPECT_FALSE(keychain->items.contains("veltvpn_token"));
    // Log-out clears both the token and the stored sing-box config from the keychain.
    EXPECT_FALSE(keychain->items.contains("veltvpn_singbox_config"));
    EXPECT_EQ(graph->read(authProvider).state().phase, AuthPhase::loggedOut);
    ASSERT_NE(signInScreen, nullptr);
    EXPECT_EQ(root->navigator().current(), signInScreen);
    // Sign-in is the only screen left, so pop fails and the current screen does not change.
    EXPECT_EQ(root->navigator().depth(), 1);
    EXPECT_FALSE(root->navigator().pop());  // back leads nowhere
    EXPECT_EQ(root->navigator().current(), signInScreen);
    EXPECT_TRUE(homeGuard.isNull());
    EXPECT_TRUE(settingsGuard.isNull());
}

TEST_F(SettingsScreenTest, LogOutAfterLeavingTheScreenDoesNotNavigate) {
    signIn();
    // 500ms keychain latency keeps log-out running while the test pops settings. The token is
    // still removed, but no sign-in screen is built and home stays current.
    keychain->setLatency(&time, 500ms);
    openSettings();
    click("logOutRow");
    root->navigator().pop();
    time.advance(5s);
    flushDeletes();
    EXPECT_EQ(signInScreen, nullptr);
    EXPECT_EQ(root->navigator().current(), home);
    EXPECT_FALSE(keychain->items.contains("veltvpn_token"));
}
