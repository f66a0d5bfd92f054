// "Start at login": the settings switch writes and removes the login entry in a private home; the
// entries' text for Linux (XDG autostart) and macOS (LaunchAgent).
#include "settings_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/start_at_login_texts.h"
#include "services/desktop/start_at_login.h"
#include "render_png.h"
#include "views/list_row.h"
#include "views/toggle_switch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace veltvpn;
using namespace veltvpn::test;

namespace {

// HOME and XDG_CONFIG_HOME in a directory of the test's own, restored afterwards.
class PrivateHome {
public:
    // _dir is declared first, so it already exists when the body reads its path. XDG_CONFIG_HOME
    // points at <dir>/config, so the Linux entry lands under config/autostart.
    PrivateHome() : _home(qgetenv("HOME")), _config(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("HOME", _dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (_dir.path() + "/config").toUtf8());
    }
    // XDG_CONFIG_HOME is unset again when it had no value before, rather than left empty. _dir is
    // removed after this body, once the environment is restored.
    ~PrivateHome() {
        qputenv("HOME", _home);
        if (_config.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
        else qputenv("XDG_CONFIG_HOME", _config);
    }
    QString path(const QString& relative) const { return _dir.filePath(relative); }

private:
    QTemporaryDir _dir;
    QByteArray _home;
    QByteArray _config;
};

class StartAtLoginTest : public SettingsTest {
protected:
    ToggleSwitch* toggle() const { return find<ToggleSwitch>("startAtLoginSwitch"); }
    QString entry() const { return home.path("config/autostart/veltvpn.desktop"); }

    // Built after the base fixture and before the test body, so every openSettings already sees
    // the private home.
    PrivateHome home;
};

// Returns an empty string when the file can't be opened, so content checks fail instead of
// crashing.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

TEST_F(StartAtLoginTest, OffByDefaultTheSwitchWritesAndRemovesTheAutostartEntry) {
    openSettings();
    ASSERT_TRUE(toggle());
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_FALSE(QFile::exists(entry()));

    toggle()->click();
    ASSERT_TRUE(QFile::exists(entry()));
    EXPECT_TRUE(toggle()->isChecked());
    const QString text = readAll(entry());
    // The entry quotes this test binary's own path and adds --hidden.
    EXPECT_TRUE(text.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\" --hidden\n")) << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\n"));

    toggle()->click();
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(toggle()->isChecked());
}

TEST_F(StartAtLoginTest, TheSwitchShowsWhatIsOnDisk) {
    // A false result means no error. Writing the entry before the screen exists shows that the
    // switch reads the disk.
    ASSERT_FALSE(StartAtLogin::forThisSystem().setEnabled(true));
    openSettings();
    EXPECT_TRUE(toggle()->isChecked());
    // Removed by hand while the screen is closed: the next opening shows it off.
    root.reset();
    QFile::remove(entry());
    openSettings();
    EXPECT_FALSE(toggle()->isChecked());
}

TEST_F(StartAtLoginTest, AnEntryThatCannotBeWrittenLeavesTheSwitchOffAndSaysSo) {
    // A file where the autostart directory should be.
    QDir().mkpath(home.path("config"));
    QFile blocker(home.path("config/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    openSettings();

    toggle()->click();
    EXPECT_FALSE(toggle()->isChecked());
    EXPECT_EQ(message(), "Could not change start at login");
}

TEST_F(StartAtLoginTest, TheRowFollowsTheLanguage) {
    openSettings();
    const auto title = [this] { return find<ListRow>("startAtLoginRow")->title(); };
    EXPECT_EQ(title(), "Start at login");
    renderToPng(root.get(), "settings/start_at_login_en");
    for (const auto& [code, expected] : {std::pair{"ru", "Запускать при входе в систему"}, std::pair{"zh", "登录时启动"}}) {
        // The locale is set on the provider directly, without the dialog; processEvents lets the
        // language change reach the row.
        graph->read(localeProvider).set(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        EXPECT_EQ(title(), QString::fromUtf8(expected));
        renderToPng(root.get(), QStringLiteral("settings/start_at_login_") + code);
    }
}

// The expected lines show two layers of escaping inside the quotes: a quote, dollar or backtick
// gains two backslashes before it, a backslash becomes four, and % becomes %%.
TEST(StartAtLoginEntry, TheDesktopEntryQuotesTheProgramAsTheDesktopEntryFormatAsks) {
    struct Case {
        QString program;
        QString exec;
    };
    const Case cases[] = {
        {"/usr/lib/veltvpn/bin/VeltVPN", R"(Exec="/usr/lib/veltvpn/bin/VeltVPN" --hidden)"},
        {"/home/a b/Velt VPN/VeltVPN", R"(Exec="/home/a b/Velt VPN/VeltVPN" --hidden)"},
        {R"(/opt/x"y/$HOME/`id`/VeltVPN)", R"(Exec="/opt/x\\"y/\\$HOME/\\`id\\`/VeltVPN" --hidden)"},
        {R"(/opt/back\slash/VeltVPN)", R"(Exec="/opt/back\\\\slash/VeltVPN" --hidden)"},
        {"/opt/100%/VeltVPN", R"(Exec="/opt/100%%/VeltVPN" --hidden)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        const QStringList lines = StartAtLogin::desktopEntryText(c.program).split('\n');
        EXPECT_TRUE(lines.contains(c.exec)) << StartAtLogin::desktopEntryText(c.program).toStdString();
        // TryExec is not quoted; only its backslashes are doubled.
        EXPECT_TRUE(lines.contains("TryExec=" + QString(c.program).replace("\\", "\\\\")));
    }
}

TEST(StartAtLoginEntry, TheLaunchAgentStartsTheProgramHiddenAtLoad) {
    const QString program = "/Applications/Velt & <VPN>.app/Contents/MacOS/VeltVPN";
    // Each key is paired with the string or true elements that follow it. The & and angle brackets
    // in the path must come back intact, so the text has to escape them as XML.
    QXmlStreamReader xml(StartAtLogin::launchAgentText(program));
    QMap<QString, QStringList> values;
    QString key;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"key") key = xml.readElementText();
        else if (xml.name() == u"string") values[key] << xml.readElementText();
        else if (xml.name() == u"true") values[key] << "true";
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(values["Label"], QStringList{"app.veltvpn.desktop"});
    EXPECT_EQ(values["ProgramArguments"], (QStringList{program, "--hidden"}));
    EXPECT_EQ(values["RunAtLoad"], QStringList{"true"});

    QTemporaryDir agents;
    // A launch agent in a temporary LaunchAgents directory that does not exist yet. The file name
    // is the label plus .plist.
    const StartAtLogin login(StartAtLogin::Kind::launchAgent, agents.filePath("LaunchAgents"), program);
    ASSERT_FALSE(login.setEnabled(true));
    EXPECT_EQ(login.entryPath(), agents.filePath("LaunchAgents/app.veltvpn.desktop.plist"));
    EXPECT_TRUE(login.isEnabled());
    ASSERT_FALSE(login.setEnabled(false));
    EXPECT_FALSE(QFile::exists(login.entryPath()));
}

TEST(StartAtLoginEntry, TheRowSpeaksEachLanguage) {
    struct Case {
        const char* code;
        QString title;
        QString subtitle;
        QString failed;
    };
    const Case cases[] = {
        {"en", "Start at login", "Open in the tray, without the window", "Could not change start at login"},
        {"ru", "Запускать при входе в систему", "Открываться в трее, без окна", "Не удалось изменить запуск при входе"},
        {"zh", "登录时启动", "在托盘中打开，不显示窗口", "无法更改登录时启动"},
    };
    for (const Case& c : cases) {
        // Each language's texts come from startAtLoginTexts over the localization table for its
        // code.
        const StartAtLoginTexts& texts = startAtLoginTexts(lookupAppLocalizations(c.code));
        EXPECT_EQ(texts.title, c.title);
        EXPECT_EQ(texts.subtitle, c.subtitle);
        EXPECT_EQ(texts.failed, c.failed);
    }
}
