/*
 * Runs MacCoreInstaller::ensureInstalled to completion against tool programs whose behaviour each
 * test picks with setMode, then checks the returned error or path, the installed file's bytes,
 * mode and owner, and the files left behind. toolsRun() lists the tools that ran, in order, so
 * each test also pins down the path the installer took. stat and shasum judge an existing install,
 * osascript appears only when a privileged copy is needed, and a later stat confirms it. The last
 * two tests check the exact shell command and AppleScript text that the installer builds.
 */
#include "install_fixture.h"

#include "services/tunnel/mac_core_installer.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>

namespace veltvpn {
namespace {

// Expected verbatim when osascript runs in "cancel" mode, so any change to the installer's wording
// has to be made here too.
const QString cancelled =
    QStringLiteral("Запрос прав отменён. Без пароля администратора VPN-туннель на Mac создать нельзя.");

class MacInstallerTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        // Without root, the privileged script's chown cannot succeed and ownerOf() could never
        // report uid 0.
        if (!runningAsRoot()) GTEST_SKIP() << "the install steps chown to root";
    }

    MacInstallerTools tools() const {
        MacInstallerTools tools;
        tools.installDir = installDir;
        tools.osascript = tool(QStringLiteral("osascript"));
        tools.stat = tool(QStringLiteral("stat"));
        tools.shasum = tool(QStringLiteral("shasum"));
        // An empty coreSha256 pins no digest, so the shipped core is hashed with shasum;
        // PinnedDigestDecidesBeforeAnyPrompt sets a value instead.
        tools.coreSha256 = QString();
        return tools;
    }

    // Each call builds a new installer, so nothing carries over between the two calls in
    // PinnedDigestDecidesBeforeAnyPrompt.
    CoreInstallResult ensureInstalled(MacInstallerTools tools) {
        MacCoreInstaller installer(std::move(tools));
        return QCoro::waitFor(installer.ensureInstalled(shipped));
    }
    CoreInstallResult ensureInstalled() { return ensureInstalled(tools()); }

    // The error when the prompt reports success but the file afterwards is not a root-owned setuid
    // copy; it uses installed(), so it follows any change to installDir.
    QString notApplied() const {
        return QStringLiteral("Права не применились: ") + installed() +
               QStringLiteral(" должен принадлежать root и иметь бит setuid.");
    }
};

// A root-owned 04755 copy with the shipped bytes must be accepted without opening osascript.
TEST_F(MacInstallerTest, CurrentInstallIsUsedWithoutPrompt) {
    install(core, 04755);
    const CoreInstallResult result = ensureInstalled();
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.path, installed());
    // The shipped path holds a backslash, so shasum marks its digest line; the installed one does not.
    EXPECT_EQ(toolsRun(), (QStringList{"stat", "shasum", "shasum"}));
}

// With no installed copy, stat is skipped: the shipped core is hashed first, and that digest goes
// into the command.
TEST_F(MacInstallerTest, FreshInstallRunsTheCommandThroughThePrompt) {
    const CoreInstallResult result = ensureInstalled();
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.path, installed());
    EXPECT_EQ(readFile(installed()), core);
    EXPECT_EQ(modeOf(installed()), mode_t(04755));
    EXPECT_EQ(ownerOf(installed()), uid_t(0));
    // The shell got back exactly the command, whatever the AppleScript string had to escape.
    EXPECT_EQ(argumentsOf(QStringLiteral("shell")),
              QStringList{MacCoreInstaller::installCommand(shipped, installDir, tool(QStringLiteral("shasum")), coreDigest())});
    // The copy is checked and prepared under a temporary name, then renamed into place.
    EXPECT_EQ(argumentsOf(QStringLiteral("chown")), (QStringList{"root:wheel", installDir + QStringLiteral("/.sing-box.new")}));
    // The staged .sing-box.new was renamed into place, so nothing is left behind.
    EXPECT_EQ(leftovers(), QStringList());
    // The first shasum is the shipped digest; the second runs inside the script on the staged
    // copy, and the last stat and two shasums check the result.
    EXPECT_EQ(toolsRun(),
              (QStringList{"shasum", "osascript", "shell", "shasum", "chown", "xattr", "stat", "shasum", "shasum"}));
}

// Mode 0755 lacks the setuid bit, so stat alone rejects the copy, and the prompt follows as soon
// as the shipped digest is known.
TEST_F(MacInstallerTest, LostSetUidBitPromptsAndInstallsAgain) {
    install(core, 0755);
    const CoreInstallResult result = ensureInstalled();
    EXPECT_EQ(result.path, installed());
    EXPECT_EQ(modeOf(installed()), mode_t(04755));
    EXPECT_EQ(toolsRun().mid(0, 3), (QStringList{"stat", "shasum", "osascript"}));
}

TEST_F(MacInstallerTest, LongerInstalledCorePromptsWithoutDigests) {
    install(core + 'x', 04755);
    // "noop" makes osascript report success without running the shell, so the check after the
    // prompt sees the unchanged file.
    setMode("osascript", "noop");
    const CoreInstallResult result = ensureInstalled();
    EXPECT_EQ(result.error, notApplied());
    EXPECT_EQ(result.path, std::nullopt);
    // The only digest is the shipped core's, for the privileged command to check its copy against.
    EXPECT_EQ(toolsRun(), (QStringList{"stat", "shasum", "osascript", "stat"}));
}

// The copy has the same length but a different byte at index 10, so the comparison gets as far as
// the digests before it prompts.
TEST_F(MacInstallerTest, DifferentDigestPrompts) {
    QByteArray other = core;
    other[10] = '#';
    install(other, 04755);
    setMode("osascript", "noop");
    EXPECT_EQ(ensureInstalled().error, notApplied());
    EXPECT_EQ(toolsRun().mid(0, 5), (QStringList{"stat", "shasum", "shasum", "shasum", "osascript"}));
}

// A cancelled prompt never reaches the shell, so no file may appear at the install path.
TEST_F(MacInstallerTest, CancelledPromptCopiesNothing) {
    setMode("osascript", "cancel");
    const CoreInstallResult result = ensureInstalled();
    EXPECT_EQ(result.error, cancelled);
    EXPECT_EQ(result.path, std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(installed()));
}

// The tool's stderr has leading and trailing spaces and a newline; the expected message has them
// trimmed and a prefix added.
TEST_F(MacInstallerTest, RefusedPromptShowsTheTrimmedError) {
    setMode("osascript", "fail");
    EXPECT_EQ(ensureInstalled().error,
              QStringLiteral("Не удалось получить права администратора: 0:180: execution error: The administrator "
                             "user name or password was incorrect. (-60007)"));
}

TEST_F(MacInstallerTest, FailedCopyInsideTheScriptIsNotEffective) {
    // A file where the install directory's parent should be: mkdir fails, the script still ends well.
    writeFile(root.path() + QStringLiteral("/blocked"), "file");
    // tools() reads installDir when ensureInstalled() calls it, so this assignment takes effect.
    installDir = root.path() + QStringLiteral("/blocked/VeltVPN");
    const CoreInstallResult result = ensureInstalled();
    EXPECT_EQ(result.error, notApplied());
    // The shell did run, so the error comes from the check after the script, not from the prompt.
    EXPECT_TRUE(toolsRun().contains(QStringLiteral("shell")));
}

// A failing stat is taken as "not current" rather than as an error, and the stat after the prompt
// fails too, which gives notApplied.
TEST_F(MacInstallerTest, FailingStatCountsAsNotCurrent) {
    install(core, 04755);
    setMode("stat", "fail");
    setMode("osascript", "noop");
    EXPECT_EQ(ensureInstalled().error, notApplied());
    EXPECT_EQ(toolsRun(), (QStringList{"stat", "shasum", "osascript", "stat"}));
}

// A nonexistent stat program fails at start; the 10-second bound shows the installer does not wait
// out a timeout.
TEST_F(MacInstallerTest, MissingToolIsAPreparationErrorWithoutWaiting) {
    install(core, 04755);
    MacInstallerTools broken = tools();
    broken.stat = root.path() + QStringLiteral("/no such tool");
    QElapsedTimer elapsed;
    elapsed.start();
    const CoreInstallResult result = ensureInstalled(broken);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Ошибка подготовки ядра VPN: "))) << result.error->toStdString();
    EXPECT_LT(elapsed.elapsed(), 10'000);
}

// The message names the configured directory as it stands, spaces included and without quotes.
TEST_F(MacInstallerTest, ReleasePathNamesTheSystemLocation) {
    MacInstallerTools system = tools();
    system.installDir = QStringLiteral("/Library/Application Support/VeltVPN");
    setMode("osascript", "noop");
    EXPECT_EQ(ensureInstalled(system).error,
              QStringLiteral("Права не применились: /Library/Application Support/VeltVPN/sing-box должен "
                             "принадлежать root и иметь бит setuid."));
}

// Someone with write access to the shipped core's folder swaps the file after the application read its
// digest and before the privileged copy: the copy is checked as root, and refused.
TEST_F(MacInstallerTest, SourceSwappedBeforeTheCopyIsRefused) {
    // The installed old core must survive a refused copy, and the staged file must be removed.
    install("old core", 04755);
    setMode("osascript", "swap");
    const CoreInstallResult result = ensureInstalled();
    EXPECT_EQ(result.error, digestMismatchText());
    EXPECT_EQ(result.path, std::nullopt);
    EXPECT_EQ(readFile(installed()), QByteArray("old core"));
    EXPECT_EQ(leftovers(), QStringList());
}

// cp -RP copies the link itself and the script's [ ! -L ] test rejects it, which gives a digest
// mismatch.
TEST_F(MacInstallerTest, SymbolicLinkAsTheShippedCoreIsNotFollowed) {
    const QString real = shipped + QStringLiteral(".real");
    ASSERT_TRUE(QFile::rename(shipped, real));
    ASSERT_TRUE(QFile::link(real, shipped));
    EXPECT_EQ(ensureInstalled().error, digestMismatchText());
    EXPECT_FALSE(QFileInfo::exists(installed()));
    EXPECT_EQ(leftovers(), QStringList());
}

// A pinned digest that does not match stops the install after the single shasum, before any
// prompt.
TEST_F(MacInstallerTest, PinnedDigestDecidesBeforeAnyPrompt) {
    MacInstallerTools pinned = tools();
    pinned.coreSha256 = QString(64, QLatin1Char('f'));
    EXPECT_EQ(ensureInstalled(pinned).error, digestMismatchText());
    EXPECT_EQ(toolsRun(), QStringList{"shasum"});

    // The matching pinned digest lets the same steps go on to a full install.
    pinned.coreSha256 = coreDigest();
    EXPECT_EQ(ensureInstalled(pinned).path, installed());
    EXPECT_EQ(readFile(installed()), core);
}

// Every path is single-quoted for the shell, with an embedded ' written as '\'' (for example, it's
// becomes 'it'\''s'). The digest is compared with shasum's stdin form "<digest>  -". The trailing
// rm and true make the script end well even when mkdir or cp fails; only the digest branch exits
// 3.
TEST(MacInstallScript, QuotesForTheShellAndEscapesForAppleScript) {
    const QString staged = QStringLiteral("'/d d/.sing-box.new'");
    EXPECT_EQ(MacCoreInstaller::installCommand(QStringLiteral("/s/it's \"x\" \\"), QStringLiteral("/d d"),
                                               QStringLiteral("/usr/bin/shasum"), QStringLiteral("ab12")),
              QStringLiteral("mkdir -p '/d d' && rm -rf ") + staged + QStringLiteral(" && cp -RP '/s/it'\\''s \"x\" \\' ") +
                  staged + QStringLiteral(" && if [ -f ") + staged + QStringLiteral(" ] && [ ! -L ") + staged +
                  QStringLiteral(" ] && [ \"$('/usr/bin/shasum' -a 256 < ") + staged +
                  QStringLiteral(")\" = 'ab12  -' ]; then chown root:wheel ") + staged + QStringLiteral(" && chmod 4755 ") +
                  staged + QStringLiteral(" && { xattr -c ") + staged + QStringLiteral(" 2>/dev/null; true; } && mv -f ") +
                  staged + QStringLiteral(" '/d d/sing-box'; else rm -rf ") + staged +
                  QStringLiteral("; echo veltvpn-core-digest-mismatch >&2; exit 3; fi; rm -rf ") + staged +
                  QStringLiteral("; true"));
    EXPECT_EQ(MacCoreInstaller::installScript(QStringLiteral("cp 'a\\b' '\"c\"'")),
              QStringLiteral("do shell script \"cp 'a\\\\b' '\\\"c\\\"'\" with prompt \"VeltVPN нужно разрешение, "
                             "чтобы создавать VPN-туннель.\" with administrator privileges"));
}

// The helper command first writes the installing uid (here 501) to a root-owned 0644 .user file,
// then follows the same staged copy steps. The digest is lowercased: CD34 is compared as cd34.
TEST(MacInstallScript, TheFirewallHelperServesOnlyTheInstallingUser) {
    const QString staged = QStringLiteral("'/d d/.veltvpn-firewall.new'");
    const QString users = QStringLiteral("'/d d/veltvpn-firewall.user'");
    EXPECT_EQ(MacCoreInstaller::helperInstallCommand(QStringLiteral("/app/veltvpn-firewall"), QStringLiteral("/d d"),
                                                     QStringLiteral("/usr/bin/shasum"), QStringLiteral("CD34"), 501),
              QStringLiteral("mkdir -p '/d d' && rm -f ") + users + QStringLiteral(" && echo 501 > ") + users +
                  QStringLiteral(" && chown root:wheel ") + users + QStringLiteral(" && chmod 0644 ") + users +
                  QStringLiteral(" && mkdir -p '/d d' && rm -rf ") + staged +
                  QStringLiteral(" && cp -RP '/app/veltvpn-firewall' ") + staged + QStringLiteral(" && if [ -f ") +
                  staged + QStringLiteral(" ] && [ ! -L ") + staged + QStringLiteral(" ] && [ \"$('/usr/bin/shasum' -a 256 < ") +
                  staged + QStringLiteral(")\" = 'cd34  -' ]; then chown root:wheel ") + staged +
                  QStringLiteral(" && chmod 4755 ") + staged + QStringLiteral(" && { xattr -c ") + staged +
                  QStringLiteral(" 2>/dev/null; true; } && mv -f ") + staged +
                  QStringLiteral(" '/d d/veltvpn-firewall'; else rm -rf ") + staged +
                  QStringLiteral("; echo veltvpn-core-digest-mismatch >&2; exit 3; fi; rm -rf ") + staged +
                  QStringLiteral("; true"));
}

}  // namespace
}  // namespace veltvpn
