// The kill-switch rows of the settings screen and the page of applications that bypass the tunnel, over the
// real state graph, with desktop entries planted in private XDG directories.
#include "settings_fixture.h"

#include "render_png.h"
#include "screens/settings/bypass_apps_screen.h"
#include "services/firewall/installed_apps.h"
#include "views/list_row.h"
#include "views/themed_label.h"
#include "views/toggle_switch.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// Creates dir/applications if needed and writes one desktop entry there. An ASSERT failing here
// returns only from this helper, not from the test.
void plant(const QString& dir, const QString& file, const QByteArray& entry) {
    QDir().mkpath(dir + "/applications");
    QFile out(dir + "/applications/" + file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(entry);
}

// A user directory and a system one: the user's entry of the same name wins; hidden ones are left out.
class PlantedEntries {
public:
    // Firefox exists in both directories, and the user's copy with an Icon must win. Telegram's
    // Exec has an env prefix, quotes and arguments, and it carries a desktop action whose Exec
    // must not count. Helper (NoDisplay), Gone (Hidden) and Site (a Link) must be left out.
    PlantedEntries() {
        const QString user = home.filePath("user"), system = home.filePath("system");
        plant(system, "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox (system)\nExec=firefox %u\n");
        plant(user, "firefox.desktop", "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\nIcon=firefox\n");
        plant(system, "telegram.desktop",
              "[Desktop Entry]\nName=Telegram\nExec=env QT_SCALE=1 \"/opt/telegram/Telegram\" -- %u\nType=Application\n"
              "[Desktop Action quit]\nName=Quit\nExec=/bin/false\n");
        plant(system, "helper.desktop", "[Desktop Entry]\nType=Application\nName=Helper\nExec=helper\nNoDisplay=true\n");
        plant(system, "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");
        plant(system, "site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");
        plant(system, "curl.desktop", "[Desktop Entry]\nType=Application\nName=curl\nExec=/usr/bin/curl\n");
        dirs = {user, system};
        // Points the XDG variables at the planted directories, user first. The destructor unsets
        // them rather than restoring any earlier values.
        qputenv("XDG_DATA_HOME", user.toUtf8());
        qputenv("XDG_DATA_DIRS", system.toUtf8());
    }
    ~PlantedEntries() {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_DIRS");
    }
    QTemporaryDir home;
    QStringList dirs;
};

TEST(DesktopEntryApps, ReadsShownApplicationsUserFirst) {
    PlantedEntries planted;
    // The expected order puts lowercase curl before Firefox. Telegram's program is the quoted path
    // alone, with the env prefix and the arguments stripped.
    const std::vector<InstalledApp> expected{{"curl", "/usr/bin/curl", ""},
                                             {"Firefox", "firefox", "firefox"},
                                             {"Telegram", "/opt/telegram/Telegram", ""}};
    EXPECT_EQ(desktopEntryApps(planted.dirs), expected);
    // xdgDataDirs returns XDG_DATA_HOME first, then XDG_DATA_DIRS.
    EXPECT_EQ(xdgDataDirs(), planted.dirs);
}

class KillSwitchSettingsTest : public SettingsTest {
protected:
    ToggleSwitch* toggle(const char* name) const { return find<ToggleSwitch>(name); }
    QListWidget* list() const { return find<QListWidget>("bypassAppsList"); }
    QListWidgetItem* item(const QString& name) const {
        const auto found = list()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Names of the rows the search left shown, in list order.
    QStringList visible() const {
        QStringList names;
        for (int i = 0; i < list()->count(); ++i)
            if (!list()->item(i)->isHidden()) names << list()->item(i)->text();
        return names;
    }
    // A fixture member, so every test's bypass page lists the planted entries.
    PlantedEntries planted;
};

TEST_F(KillSwitchSettingsTest, SwitchesAreStoredUnderTheirKeys) {
    openSettings();
    ASSERT_FALSE(toggle("killSwitchSwitch")->isChecked());
    ASSERT_FALSE(toggle("allowLocalNetworkSwitch")->isChecked());

    toggle("killSwitchSwitch")->click();
    // A click stores only its own key; allow-local-network stays absent until its row is used.
    EXPECT_EQ(preferences->values.value("setting_kill_switch"), PreferenceValue(true));
    EXPECT_TRUE(toggle("killSwitchSwitch")->isChecked());
    EXPECT_FALSE(preferences->values.contains("setting_allow_local_network"));

    // A click on the row, not only on the switch, flips the setting.
    find<ListRow>("allowLocalNetworkRow")->click();
    EXPECT_EQ(preferences->values.value("setting_allow_local_network"), PreferenceValue(true));
    const AppSettings stored = graph->read(settingsProvider).state();
    EXPECT_TRUE(stored.killSwitch);
    EXPECT_TRUE(stored.allowLocalNetwork);
    // Loading the settings back through the service gives the same value the graph holds.
    EXPECT_EQ(test::finish(graph->read(settingsServiceProvider).load()), stored);

    toggle("killSwitchSwitch")->click();
    EXPECT_EQ(preferences->values.value("setting_kill_switch"), PreferenceValue(false));
    // Turning the kill switch off leaves allow-local-network on.
    EXPECT_TRUE(toggle("allowLocalNetworkSwitch")->isChecked());
}

TEST_F(KillSwitchSettingsTest, BypassPageListsSearchesAndStoresTheTickedPrograms) {
    // A program chosen earlier that is not among the planted entries.
    preferences->values = {{"setting_excluded_apps", QStringList{"/opt/old/tool"}}};
    openSettings();
    find<ListRow>("bypassAppsRow")->click();
    QCoreApplication::processEvents();
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(visible(), (QStringList{"curl", "Firefox", "Telegram", "tool"}));
    // It is still listed, under the last part of its path, and still ticked.
    EXPECT_EQ(item("tool")->checkState(), Qt::Checked);  // chosen earlier, no longer installed
    EXPECT_TRUE(find<ThemedLabel>("bypassAppsNote")->text().contains("kill switch"));

    item("Firefox")->setCheckState(Qt::Checked);
    // Ticking Firefox stores its program "firefox", not its display name, next to the old entry.
    EXPECT_EQ(preferences->values.value("setting_excluded_apps"), PreferenceValue(QStringList{"/opt/old/tool", "firefox"}));

    // Matching ignores case: "TELE" finds Telegram.
    find<QLineEdit>("bypassAppsSearch")->setText("TELE");
    EXPECT_EQ(visible(), QStringList{"Telegram"});
    item("Telegram")->setCheckState(Qt::Checked);
    find<QLineEdit>("bypassAppsSearch")->setText("usr/bin");  // the program counts too
    EXPECT_EQ(visible(), QStringList{"curl"});
    find<QLineEdit>("bypassAppsSearch")->setText("nothing like it");
    EXPECT_EQ(visible(), QStringList{});
    // When nothing matches, the empty-state label is shown.
    EXPECT_TRUE(find("bypassAppsEmpty")->isVisibleTo(root.get()));

    item("tool")->setCheckState(Qt::Unchecked);
    // Unticking tool removes its path. The set now holds program paths, and the stored list shows
    // both remaining entries in ascending order.
    EXPECT_EQ(graph->read(settingsProvider).state().excludedApps,
              (QSet<QString>{"firefox", "/opt/telegram/Telegram"}));
    EXPECT_EQ(preferences->values.value("setting_excluded_apps"),
              PreferenceValue(QStringList{"/opt/telegram/Telegram", "firefox"}));
}

TEST_F(KillSwitchSettingsTest, RenderedInThreeLanguages) {
    // Kill switch on and Firefox ticked, so both screens render with state in them.
    preferences->values = {{"setting_kill_switch", true}, {"setting_excluded_apps", QStringList{"firefox"}}};
    openSettings();
    for (const char* language : {"en", "ru", "zh"}) {
        graph->read(localeProvider).set(QString::fromLatin1(language));
        QCoreApplication::processEvents();
        const QString settingsPng = renderToPng(root.get(), QStringLiteral("kill_switch/settings_") + language);
        EXPECT_TRUE(QFile::exists(settingsPng));
        find<ListRow>("bypassAppsRow")->click();
        QCoreApplication::processEvents();
        const QString pagePng = renderToPng(root.get(), QStringLiteral("kill_switch/bypass_apps_") + language);
        EXPECT_TRUE(QFile::exists(pagePng));
        // Goes back to settings and flushes deferred deletes, so the page from one language does
        // not linger into the next pass.
        root->navigator().pop();
        QCoreApplication::processEvents();
        flushDeletes();
    }
    // The loop ends on zh, so the row's title is the Chinese one.
    EXPECT_EQ(find<ListRow>("killSwitchRow")->title(), QStringLiteral("断网保护"));
}

}  // namespace
