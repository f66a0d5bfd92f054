/*
 * Exercises the Linux core installer end to end in the fixture's temporary tree, both as root and
 * through pkexec. The tests check the installed core's owner, group, mode, capabilities, access
 * list and polkit rule, which tools ran in what order, and the exact error texts. Fixture tests
 * need root, setfacl, the users and nogroup groups and the nobody account, and they skip when any
 * of these is missing. The system's own setcap, setfacl and getcap set up and inspect the cases.
 * The plain TESTs check the generated shell commands as text or run them under /bin/sh.
 */
#include "install_fixture.h"

#include "build_constants.h"
#include "services/tunnel/linux_core_access.h"
#include "services/tunnel/linux_core_installer.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace veltvpn {
namespace {

// System tools used to set up cases directly, never the tools handed to the installer.
constexpr const char* setfacl = "/bin/setfacl";
constexpr const char* setcap = "/usr/sbin/setcap";

// Runs a tool to set up a case; true when it succeeded.
bool run(const QString& program, const QStringList& arguments) {
    // QProcess::execute returns -2 when the program cannot start and -1 when it crashes, so both
    // count as failure.
    return QProcess::execute(program, arguments) == 0;
}

class LinuxInstallerTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        if (!runningAsRoot()) GTEST_SKIP() << "the install steps chown to root and set capabilities";
        if (!QFileInfo(QLatin1String(setfacl)).isExecutable()) GTEST_SKIP() << "no setfacl (Debian's acl)";
        const std::optional<gid_t> group = groupIdOf(QLatin1String(standInGroup));
        const std::optional<gid_t> nogroup = groupIdOf(QStringLiteral("nogroup"));
        // Each case needs a group the test user is not in, nobody's own group and the nobody
        // account, so the test skips rather than create any of them.
        if (!group || !nogroup || !userNameOf(nobody)) GTEST_SKIP() << "no group users, group nogroup or user nobody";
        groupId = *group;
    }

    // Installed for the user nobody, who is not listed in the group.
    LinuxInstallerTools tools(bool root) const {
        // Root or pkexec depending on the flag, with the users group, which does not list nobody,
        // so the install has to add nobody to it.
        LinuxInstallerTools tools = linuxTools(root, QLatin1String(standInGroup));
        tools.user = nobody;
        return tools;
    }

    // A new installer on each call keeps the calls independent; the shipped path is always the
    // fixture's.
    CoreInstallResult ensureInstalled(LinuxInstallerTools tools) {
        LinuxCoreInstaller installer(std::move(tools));
        return QCoro::waitFor(installer.ensureInstalled(shipped));
    }

    bool isCurrent(LinuxInstallerTools tools) {
        LinuxCoreInstaller installer(std::move(tools));
        return QCoro::waitFor(installer.isCurrent(shipped));
    }
    bool isCurrent(bool root) { return isCurrent(tools(root)); }

    // What getcap reports for the installed core.
    QString capabilities() const {
        // getcap prints the path and then the capability set; an empty result means no
        // capabilities or no answer within ten seconds.
        QProcess getcap;
        getcap.start(QStringLiteral("/usr/sbin/getcap"), {installed()});
        getcap.waitForFinished(10'000);
        return QString::fromUtf8(getcap.readAllStandardOutput()).trimmed();
    }

    // The installed core's access list as getfacl writes it, numeric, one entry a line.
    QStringList accessList() const {
        // --omit-header and --absolute-names keep the output to entry lines, and --numeric prints
        // uid 65534 rather than a name, matching expectInstalled.
        QProcess getfacl;
        getfacl.start(QStringLiteral("/bin/getfacl"), {QStringLiteral("--omit-header"), QStringLiteral("--numeric"),
                                                       QStringLiteral("--absolute-names"), installed()});
        getfacl.waitForFinished(10'000);
        return QString::fromUtf8(getfacl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static gid_t groupOf(const QString& path) {
        struct stat info {};
        // gid_t(-1) for a missing file, a group no install uses.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return gid_t(-1);
        return info.st_gid;
    }

    QString rule() const { return rulesDir + QLatin1Char('/') + QLatin1String(build::polkitRuleName); }

    // Root's, the group's, 0750, with the capabilities, an entry for nobody, and the polkit rule beside.
    void expectInstalled() const {
        EXPECT_EQ(readFile(installed()), core);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_EQ(ownerOf(installed()), uid_t(0));
        EXPECT_EQ(groupOf(installed()), groupId);
        EXPECT_EQ(modeOf(installed()), mode_t(0750));
        EXPECT_EQ(capabilities(), installed() + QStringLiteral(" cap_net_admin,cap_net_raw=ep"));
        // Besides the group, nobody gets a named r-x entry of their own. setfacl also adds
        // mask::r-x, which bounds the named and group entries.
        EXPECT_EQ(accessList(), (QStringList{"user::rwx", "user:65534:r-x", "group::r-x", "mask::r-x", "other::---"}));
        EXPECT_EQ(readFile(rule()), QByteArray(build::polkitRule));
        EXPECT_EQ(modeOf(rule()), mode_t(0644));
        // The rule file must be the only entry in the rules folder, so no temporary file from
        // writing it may remain.
        EXPECT_EQ(QDir(rulesDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QLatin1String(build::polkitRuleName)});
    }

    // The uid passed as tools.user; the tests expect it in the access list and expect usermod to
    // receive the account name nobody.
    static constexpr uid_t nobody = 65534;
    gid_t groupId = 0;

    // The error expected when an install ran but the core did not end up owned by root with
    // cap_net_admin.
    QString notApplied() const {
        return QStringLiteral("Права не применились: ") + installed() +
               QStringLiteral(" должен принадлежать root и иметь право cap_net_admin.");
    }
};

TEST_F(LinuxInstallerTest, AsRootInstallsDirectlyThenFindsItCurrent) {
    const CoreInstallResult first = ensureInstalled(tools(true));
    ASSERT_EQ(first.error, std::nullopt);
    EXPECT_EQ(first.path, installed());
    expectInstalled();
    // The user joins the group; the copy is checked and prepared under a temporary name, then renamed
    // into place.
    EXPECT_EQ(toolsRun(), (QStringList{"usermod", "sha256sum", "setfacl", "setcap"}));
    // The installer gets a uid but passes usermod the account name, after -- so a name cannot be
    // read as an option.
    EXPECT_EQ(argumentsOf(QStringLiteral("usermod")), (QStringList{"-a", "-G", standInGroup, "--", "nobody"}));
    EXPECT_EQ(argumentsOf(QStringLiteral("setfacl")),
              (QStringList{"-m", "u:65534:r-x", installDir + QStringLiteral("/.sing-box.new")}));
    EXPECT_EQ(argumentsOf(QStringLiteral("setcap")),
              (QStringList{"cap_net_admin,cap_net_raw+ep", installDir + QStringLiteral("/.sing-box.new")}));

    // With the journal cleared, an empty tool list proves that a second call on a current install
    // runs nothing.
    clearJournal();
    const CoreInstallResult second = ensureInstalled(tools(true));
    EXPECT_EQ(second.path, installed());
    EXPECT_TRUE(toolsRun().isEmpty());
}

TEST_F(LinuxInstallerTest, AsRootReplacesAnOutdatedCore) {
    // An outdated core owned by the test user with mode 0755 is replaced completely.
    install("old core", 0755);
    EXPECT_EQ(ensureInstalled(tools(true)).path, installed());
    expectInstalled();
}

TEST_F(LinuxInstallerTest, AsRootWithoutCapabilitiesIsNotEffective) {
    // In noop mode setcap reports success but sets nothing, so only the check after the install
    // can catch the missing capability.
    setMode("setcap", "noop");
    const CoreInstallResult result = ensureInstalled(tools(true));
    EXPECT_EQ(result.error, notApplied());
    EXPECT_EQ(result.path, std::nullopt);
}

TEST_F(LinuxInstallerTest, AsUserInstallsThroughPkexec) {
    const CoreInstallResult result = ensureInstalled(tools(false));
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.path, installed());
    expectInstalled();
    // One prompt: the group, the core, the rule.
    const QString command =
        LinuxCoreInstaller::groupCommand(tool(QStringLiteral("groupadd")), tool(QStringLiteral("usermod")),
                                         QLatin1String(standInGroup), false, QStringLiteral("nobody")) +
        LinuxCoreInstaller::installCommand(shipped, installDir, tool(QStringLiteral("setcap")),
                                           tool(QStringLiteral("sha256sum")), coreDigest(),
                                           CoreAccess{QLatin1String(standInGroup), nobody, tool(QStringLiteral("setfacl"))}) +
        QStringLiteral("; ") +
        LinuxCoreInstaller::ruleCommand(rulesDir, QLatin1String(build::polkitRuleName), QLatin1String(build::polkitRule));
    // The expected command is assembled from the same static builders: the group part ends in "; "
    // itself, and the install part is joined to the rule part by an explicit "; ". The whole thing
    // runs in one /bin/sh -c, which means one prompt.
    EXPECT_EQ(argumentsOf(QStringLiteral("pkexec")), (QStringList{"/bin/sh", "-c", command}));
    // "shell" is the journal's entry for the command pkexec ran; the tools after it are the ones
    // that command invoked.
    EXPECT_EQ(toolsRun(), (QStringList{"pkexec", "shell", "usermod", "sha256sum", "setfacl", "setcap"}));
}

// What every install before the group left: root's and root's group, 0755, the capabilities, the same
// bytes. Any account could run it; one prompt brings it up to date.
TEST_F(LinuxInstallerTest, AnInstallOpenToEveryAccountIsBroughtUpToDateWithOnePrompt) {
    // Root's and root's group, mode 0755, both capabilities and the shipped bytes. A non-root
    // caller still finds this not current, because the group and mode differ from a full install.
    install(core, 0755);
    ASSERT_EQ(::chown(QFile::encodeName(installed()).constData(), 0, 0), 0);
    ASSERT_TRUE(run(QLatin1String(setcap), {QStringLiteral("cap_net_admin,cap_net_raw+ep"), installed()}));
    EXPECT_FALSE(isCurrent(false));

    const CoreInstallResult result = ensureInstalled(tools(false));
    ASSERT_EQ(result.error, std::nullopt);
    // Exactly one pkexec run covers the group, the core and the rule.
    EXPECT_EQ(toolsRun().count(QStringLiteral("pkexec")), 1);
    expectInstalled();
    EXPECT_TRUE(isCurrent(false));
}

// Who installs decides the rest of the prompt: a user with an account joins the group, anyone but root
// gets an entry of their own, a missing group is made first.
TEST_F(LinuxInstallerTest, TheGroupIsMadeAndTheUserAddedAsNeeded) {
    // A label, the installing uid (0 for root, 4242 with no account), the group to use, the tools
    // expected in the journal, and whether the result is a current install.
    struct Case {
        const char* what;
        std::optional<uint> user;
        QString group;
        QStringList toolsRun;
        bool current;
    };
    const QString absent = QStringLiteral("veltvpn-test-absent");
    const Case cases[] = {
        {"a user not in the group", nobody, QLatin1String(standInGroup),
         {"usermod", "sha256sum", "setfacl", "setcap"}, true},
        // nogroup is nobody's own group.
        {"a user listed in the group", nobody, QStringLiteral("nogroup"), {"sha256sum", "setfacl", "setcap"}, true},
        {"a user without an account", 4242, QLatin1String(standInGroup), {"sha256sum", "setfacl", "setcap"}, true},
        {"root", 0, QLatin1String(standInGroup), {"sha256sum", "setcap"}, true},
        // The stand-in makes no group, so the core cannot be given to it: the old one stays.
        {"a missing group", nobody, absent, {"groupadd", "usermod", "sha256sum"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no install and an empty journal, so the expected lists describe a
        // fresh install only.
        QDir(installDir).removeRecursively();
        clearJournal();
        // Root tools, so the steps run directly and the journal has no pkexec or shell entry.
        LinuxInstallerTools tools = linuxTools(true, c.group);
        tools.user = c.user;
        const CoreInstallResult result = ensureInstalled(tools);
        EXPECT_EQ(toolsRun(), c.toolsRun);
        // Prints the installer's error when the outcome differs from what the case expects.
        EXPECT_EQ(result.path.has_value(), c.current) << result.error.value_or(QString()).toStdString();
        EXPECT_EQ(isCurrent(tools), c.current);
        // The rule is checked in every case, including the missing group, where the core is not
        // installed.
        EXPECT_EQ(readFile(rule()), QByteArray(build::polkitRule));
    }
    // The journal is cleared for each case, so after the loop it holds only the last case, the
    // missing group: these are that case's groupadd and usermod arguments.
    EXPECT_EQ(argumentsOf(QStringLiteral("groupadd")), (QStringList{"--system", absent}));
    EXPECT_EQ(argumentsOf(QStringLiteral("usermod")), (QStringList{"-a", "-G", absent, "--", "nobody"}));
}

// Without setfacl the user listed in the group waits for a new login, told so, and is not asked again
// for a password meanwhile.
TEST_F(LinuxInstallerTest, WithoutAnEntryOfTheirOwnTheUserIsToldToLogInAgain) {
    // nogroup already lists nobody, so usermod is not run, and setfacl points at a path that does
    // not exist.
    LinuxInstallerTools listed = linuxTools(false, QStringLiteral("nogroup"));
    listed.user = nobody;
    listed.setfacl = root.path() + QStringLiteral("/no/setfacl");
    const QString text = QStringLiteral("Ядро VPN установлено для группы nogroup. Вы уже в ней, но группа действует "
                                        "только после нового входа: выйдите из системы и войдите снова.");
    // The core is installed, just without the named entry, so the result asks for a new login
    // instead of reporting a failure.
    EXPECT_EQ(ensureInstalled(listed).error, text);
    EXPECT_EQ(toolsRun(), (QStringList{"pkexec", "shell", "sha256sum", "setcap"}));
    // No named entry and no mask line: only the owner and members of nogroup can run the core.
    EXPECT_EQ(accessList(), (QStringList{"user::rwx", "group::r-x", "other::---"}));
    // Still not current, so the next ensureInstalled reaches the same new-login case.
    EXPECT_FALSE(isCurrent(listed));

    clearJournal();
    // The repeat call returns the same text while running no tool, so there is no second password
    // prompt.
    EXPECT_EQ(ensureInstalled(listed).error, text);
    EXPECT_TRUE(toolsRun().isEmpty());

    // A user not listed in the group is not waiting for anything: the install did not take.
    LinuxInstallerTools unlisted = listed;
    // The users group does not list nobody, so with no named entry nobody cannot run the core, and
    // the result is the not-applied error.
    unlisted.group = QLatin1String(standInGroup);
    EXPECT_EQ(ensureInstalled(unlisted).error, notApplied());

    // With setfacl the entry bridges the wait.
    listed.setfacl = tool(QStringLiteral("setfacl"));
    const CoreInstallResult bridged = ensureInstalled(listed);
    EXPECT_EQ(bridged.error, std::nullopt);
    EXPECT_EQ(bridged.path, installed());
}

TEST_F(LinuxInstallerTest, AsUserCancelledCopiesNothing) {
    // pkexec acts as if the password prompt was dismissed.
    setMode("pkexec", "cancel");
    const CoreInstallResult result = ensureInstalled(tools(false));
    EXPECT_EQ(result.error,
              QStringLiteral("Запрос прав отменён. Без пароля администратора VPN-туннель создать нельзя."));
    // Cancelling before any command runs leaves no installed core.
    EXPECT_FALSE(QFileInfo::exists(installed()));
}

TEST_F(LinuxInstallerTest, AsUserRefusedShowsTheTrimmedError) {
    setMode("pkexec", "fail");
    // Trimming removes only the outer whitespace of pkexec's output; the blank line inside the
    // message stays.
    EXPECT_EQ(ensureInstalled(tools(false)).error,
              QStringLiteral("Не удалось получить права администратора: Error executing command as another user: "
                             "Not authorized\n\nThis incident has been reported."));
}

TEST_F(LinuxInstallerTest, AsUserPromptThatChangedNothingIsNotEffective) {
    // pkexec succeeds without running the command, so the post-install check has to report the
    // not-applied error.
    setMode("pkexec", "noop");
    EXPECT_EQ(ensureInstalled(tools(false)).error, notApplied());
}

TEST_F(LinuxInstallerTest, AsUserWithoutPkexecSaysSo) {
    LinuxInstallerTools missing = tools(false);
    // A pkexec path that does not exist gives an error naming that path in parentheses.
    missing.pkexec = root.path() + QStringLiteral("/no/pkexec");
    EXPECT_EQ(ensureInstalled(missing).error,
              QStringLiteral("Не удалось получить права администратора: не найден pkexec (") + missing.pkexec +
                  QLatin1Char(')'));
}

// Each change to a current install makes it outdated.
TEST_F(LinuxInstallerTest, CurrentNeedsRootAndTheGroupAloneCapabilitiesAnEntryAndSameBytes) {
    const QString path = installed();
    const QByteArray file = QFile::encodeName(path);
    // Sets the given capability text on the installed core; true on exit code 0.
    auto capabilities = [&path](const char* which) { return run(QLatin1String(setcap), {QLatin1String(which), path}); };
    // Runs setfacl with the given arguments followed by the core's path; true on exit code 0.
    auto entries = [&path](QStringList arguments) { return run(QLatin1String(setfacl), arguments << path); };
    // Each change below breaks exactly one condition of a current install: mode 0750, root as
    // owner, the core's group, an executable named entry, both capabilities permitted and
    // effective, the shipped bytes, or a regular file at the path.
    struct Change {
        const char* what;
        std::function<bool()> apply;
    };
    // chown clears the capabilities: each change that moves the owner sets them again.
    const Change changes[] = {
        {"open to every account (0755)", [&] { return ::chmod(file.constData(), 0755) == 0; }},
        {"closed to the group (0700)", [&] { return ::chmod(file.constData(), 0700) == 0; }},
        {"root's group",
         [&] { return ::chown(file.constData(), 0, 0) == 0 && capabilities("cap_net_admin,cap_net_raw+ep"); }},
        {"another owner",
         [&] { return ::chown(file.constData(), nobody, groupId) == 0 && capabilities("cap_net_admin,cap_net_raw+ep"); }},
        {"no entry for the user, who is not in the group", [&] { return entries({"-b"}); }},
        {"the user's entry cannot run it", [&] { return entries({"-m", "u:65534:r--"}); }},
        {"no capabilities", [&] { return ::removexattr(file.constData(), "security.capability") == 0; }},
        {"only cap_net_admin", [&] { return capabilities("cap_net_admin+ep"); }},
        {"capabilities permitted but not raised", [&] { return capabilities("cap_net_admin,cap_net_raw+p"); }},
        {"one byte changed in place",
         [&] {
             QFile changed(path);
             // Overwrites one byte at offset 20, inside the run of x bytes, so the size stays the
             // same.
             if (!changed.open(QIODevice::ReadWrite) || !changed.seek(20) || changed.write("#") != 1) return false;
             changed.close();
             // Sets the capabilities again so that the bytes, not a lost capability, are what
             // differs.
             return capabilities("cap_net_admin,cap_net_raw+ep");
         }},
        {"a symbolic link to a current copy",
         [&] {
             const QString copy = root.path() + QStringLiteral("/current copy");
             QFile::remove(copy);
             // The real file moves to a copy and the installed path becomes a symlink to it, so
             // following the link would find a current core.
             return QFile::rename(path, copy) && QFile::link(copy, path);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Removing the core forces a complete reinstall, undoing the previous change, including
        // the symlink the last change leaves.
        QFile::remove(path);
        ASSERT_EQ(ensureInstalled(tools(true)).path, path);
        // Checked as a non-root caller, the same way each change is judged afterwards.
        ASSERT_TRUE(isCurrent(false));
        ASSERT_TRUE(change.apply());
        EXPECT_FALSE(isCurrent(false));
    }
}

TEST_F(LinuxInstallerTest, MissingShippedCoreIsAPreparationError) {
    install(core, 0755);
    ASSERT_EQ(::chown(QFile::encodeName(installed()).constData(), 0, 0), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/setcap"),
                                {QStringLiteral("cap_net_admin,cap_net_raw+ep"), installed()}),
              0);
    // With the shipped core gone, its digest cannot be read, and the installer stops before any
    // prompt or tool.
    QFile::remove(shipped);
    const CoreInstallResult result = ensureInstalled(tools(false));
    ASSERT_TRUE(result.error.has_value());
    // Only the fixed prefix is checked; the rest of the text depends on the read error.
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Ошибка подготовки ядра VPN: "))) << result.error->toStdString();
    EXPECT_TRUE(toolsRun().isEmpty());
}

// Someone with write access to the shipped core's folder swaps the file after the application read its
// digest and before the privileged copy: the copy is checked as root, and refused.
TEST_F(LinuxInstallerTest, SourceSwappedBeforeTheCopyIsRefused) {
    // One pass with no installed core and one with an outdated core; in both, what is installed
    // must not change.
    for (const bool outdated : {false, true}) {
        SCOPED_TRACE(outdated);
        // Restores the shipped bytes, which the swap in the previous pass overwrote.
        writeFile(shipped, core);
        if (outdated) install("old core", 0755);
        // pkexec overwrites the shipped core after the installer has read its digest and before
        // the copy runs.
        setMode("pkexec", "swap");
        const CoreInstallResult result = ensureInstalled(tools(false));
        EXPECT_EQ(result.error, digestMismatchText());
        EXPECT_EQ(result.error, QStringLiteral("Ошибка подготовки ядра VPN: контрольная сумма sing-box не совпадает с ожидаемой"));
        EXPECT_EQ(result.path, std::nullopt);
        // An outdated core keeps its old bytes, and a missing core stays missing (readFile gives
        // an empty array).
        EXPECT_EQ(readFile(installed()), outdated ? QByteArray("old core") : QByteArray());
        // The staged copy is removed on the mismatch path as well.
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(LinuxInstallerTest, SymbolicLinkAsTheShippedCoreIsNotFollowed) {
    const QString real = shipped + QStringLiteral(".real");
    ASSERT_TRUE(QFile::rename(shipped, real));
    // The shipped path becomes a symlink to the real bytes; both the direct install and the pkexec
    // install must report a mismatch instead of copying the file the link points to.
    ASSERT_TRUE(QFile::link(real, shipped));
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root);
        const CoreInstallResult result = ensureInstalled(tools(root));
        EXPECT_EQ(result.error, digestMismatchText());
        EXPECT_FALSE(QFileInfo::exists(installed()));
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(LinuxInstallerTest, PinnedDigestDecidesBeforeAnyPrompt) {
    LinuxInstallerTools pinned = tools(false);
    // A pin that differs from the shipped core's digest is refused before any tool runs or any
    // prompt appears.
    pinned.coreSha256 = QString(64, QLatin1Char('0'));
    EXPECT_EQ(ensureInstalled(pinned).error, digestMismatchText());
    EXPECT_TRUE(toolsRun().isEmpty());

    // The correct digest in upper case is accepted, so the comparison ignores case.
    pinned.coreSha256 = coreDigest().toUpper();
    EXPECT_EQ(ensureInstalled(pinned).path, installed());
    expectInstalled();
}

TEST(LinuxInstallCommand, QuotesEveryPathForTheShell) {
    // The staged name inside the install folder, already quoted as it appears in the command.
    const QString staged = QStringLiteral("'/d d/.sing-box.new'");
    // The expected text shows the whole command. It makes the folder, clears the staged name and
    // copies to it without following links. Only if the staged file is a regular file, not a link,
    // and its sha256sum matches the lower-cased digest, does it chown to root and the group, chmod
    // 0750, add the named entry (failure tolerated by || true), set capabilities and rename into
    // place. Otherwise it removes the copy, writes the mismatch marker to stderr and exits 3.
    EXPECT_EQ(LinuxCoreInstaller::installCommand(QStringLiteral("/s/it's \"x\" \\"), QStringLiteral("/d d"),
                                                 QStringLiteral("/usr/sbin/setcap"), QStringLiteral("/usr/bin/sha256sum"),
                                                 QStringLiteral("AB12"),
                                                 CoreAccess{QStringLiteral("vpn's"), 1000, QStringLiteral("/b in/setfacl")}),
              QStringLiteral("mkdir -p '/d d' && rm -rf ") + staged + QStringLiteral(" && cp -RP '/s/it'\\''s \"x\" \\' ") +
                  staged + QStringLiteral(" && if [ -f ") + staged + QStringLiteral(" ] && [ ! -L ") + staged +
                  QStringLiteral(" ] && [ \"$('/usr/bin/sha256sum' < ") + staged +
                  QStringLiteral(")\" = 'ab12  -' ]; then chown 0:'vpn'\\''s' ") + staged + QStringLiteral(" && chmod 0750 ") +
                  staged + QStringLiteral(" && { '/b in/setfacl' -m u:1000:r-x ") + staged +
                  QStringLiteral(" || true; } && '/usr/sbin/setcap' cap_net_admin,cap_net_raw+ep ") + staged +
                  QStringLiteral(" && mv -f ") + staged + QStringLiteral(" '/d d/sing-box'; else rm -rf ") + staged +
                  QStringLiteral("; echo veltvpn-core-digest-mismatch >&2; exit 3; fi; rm -rf ") + staged +
                  QStringLiteral("; true"));
}

TEST(LinuxInstallCommand, WithoutSetfaclTheCoreIsForTheGroupAlone) {
    const QString command = LinuxCoreInstaller::installCommand(
        QStringLiteral("/s"), QStringLiteral("/d"), QStringLiteral("/usr/sbin/setcap"), QStringLiteral("/usr/bin/sha256sum"),
        QStringLiteral("ab"), CoreAccess{QStringLiteral("veltvpn"), 1000, QString()});
    EXPECT_TRUE(command.contains(QStringLiteral("then chown 0:'veltvpn' '/d/.sing-box.new' && chmod 0750 '/d/.sing-box.new' && "
                                                "'/usr/sbin/setcap' ")))
        << command.toStdString();
    // No entry for uid 1000 appears anywhere in the command.
    EXPECT_FALSE(command.contains(QStringLiteral("u:1000"))) << command.toStdString();
}

TEST(LinuxInstallCommand, GroupStepsByAbsolutePathQuoted) {
    struct Case {
        bool makeGroup;
        QString userName;
        QString command;
    };
    // Each step ends in "; ", so a failing groupadd or usermod does not stop the commands that
    // follow.
    const QString add = QStringLiteral("'/s bin/groupadd' --system 'vpn'\\''s'; ");
    const QString join = QStringLiteral("'/s bin/usermod' -a -G 'vpn'\\''s' -- 'o'\\''brien'; ");
    // No group to make and no user name give an empty string, so nothing is prepended to the
    // install command.
    const Case cases[] = {
        {false, QString(), QString()},
        {true, QString(), add},
        {false, QStringLiteral("o'brien"), join},
        {true, QStringLiteral("o'brien"), add + join},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        EXPECT_EQ(LinuxCoreInstaller::groupCommand(QStringLiteral("/s bin/groupadd"), QStringLiteral("/s bin/usermod"),
                                                   QStringLiteral("vpn's"), c.makeGroup, c.userName),
                  c.command);
    }
}

// The rule's command run by a shell writes the text byte for byte, whatever it holds, and leaves nothing else.
TEST(LinuxInstallCommand, RuleIsWrittenByteForByte) {
    // The command runs under /bin/sh as the test's own user, so this test needs no root.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString rulesDir = root.path() + QStringLiteral("/it's \"rules\" d");
    // The second text holds a shell variable, backticks, a backslash, quotes, printf-style percent
    // signs and no final newline. Anything that expanded or formatted them would change the
    // written bytes.
    const QString texts[] = {
        QLatin1String(build::polkitRule),
        QStringLiteral("it's $HOME `id` \\ \"q\" %s %%\n\nend without a newline"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString command = LinuxCoreInstaller::ruleCommand(rulesDir, QStringLiteral("50-x.rules"), text);
        // The rules folder's name contains quotes and a space, so the command must quote it.
        ASSERT_EQ(QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}), 0);
        QFile written(rulesDir + QStringLiteral("/50-x.rules"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), text.toUtf8());
        // Mode 0644: read and write for the owner, read for group and others.
        EXPECT_EQ(written.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                      QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The rule must be the only entry, so no temporary file from writing it remains.
        EXPECT_EQ(QDir(rulesDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("50-x.rules")});
    }
}

}  // namespace
}  // namespace veltvpn
