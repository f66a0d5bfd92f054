#include "install_fixture.h"

#include "services/tunnel/linux_core_installer.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/xattr.h>
#include <unistd.h>

namespace veltvpn {
namespace {

class LinuxInstallerTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        if (!runningAsRoot()) GTEST_SKIP() << "the install steps chown to root and set capabilities";
    }

    LinuxInstallerTools tools(bool root) const {
        LinuxInstallerTools tools;
        tools.installDir = installDir;
        tools.pkexec = tool(QStringLiteral("pkexec"));
        tools.setcap = tool(QStringLiteral("setcap"));
        tools.sha256sum = tool(QStringLiteral("sha256sum"));
        tools.coreSha256 = QString();
        tools.isRoot = [root] { return root; };
        return tools;
    }

    CoreInstallResult ensureInstalled(LinuxInstallerTools tools) {
        LinuxCoreInstaller installer(std::move(tools));
        return QCoro::waitFor(installer.ensureInstalled(shipped));
    }

    bool isCurrent(bool root) {
        LinuxCoreInstaller installer(tools(root));
        return QCoro::waitFor(installer.isCurrent(shipped));
    }

    // What getcap reports for the installed core.
    QString capabilities() const {
        QProcess getcap;
        getcap.start(QStringLiteral("/usr/sbin/getcap"), {installed()});
        getcap.waitForFinished(10'000);
        return QString::fromUtf8(getcap.readAllStandardOutput()).trimmed();
    }

    void expectInstalled() const {
        EXPECT_EQ(readFile(installed()), core);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_EQ(ownerOf(installed()), uid_t(0));
        EXPECT_EQ(modeOf(installed()), mode_t(0755));
        EXPECT_EQ(capabilities(), installed() + QStringLiteral(" cap_net_admin,cap_net_raw=ep"));
    }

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
    // The copy is checked and prepared under a temporary name, then renamed into place.
    EXPECT_EQ(toolsRun(), (QStringList{"sha256sum", "setcap"}));
    EXPECT_EQ(argumentsOf(QStringLiteral("setcap")),
              (QStringList{"cap_net_admin,cap_net_raw+ep", installDir + QStringLiteral("/.sing-box.new")}));

    clearJournal();
    const CoreInstallResult second = ensureInstalled(tools(true));
    EXPECT_EQ(second.path, installed());
    EXPECT_TRUE(toolsRun().isEmpty());
}

TEST_F(LinuxInstallerTest, AsRootReplacesAnOutdatedCore) {
    install("old core", 0755);
    EXPECT_EQ(ensureInstalled(tools(true)).path, installed());
    expectInstalled();
}

TEST_F(LinuxInstallerTest, AsRootWithoutCapabilitiesIsNotEffective) {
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
    const QString command = LinuxCoreInstaller::installCommand(
        shipped, installDir, tool(QStringLiteral("setcap")), tool(QStringLiteral("sha256sum")), coreDigest());
    EXPECT_EQ(argumentsOf(QStringLiteral("pkexec")), (QStringList{"/bin/sh", "-c", command}));
    EXPECT_EQ(toolsRun(), (QStringList{"pkexec", "shell", "sha256sum", "setcap"}));
}

TEST_F(LinuxInstallerTest, AsUserCancelledCopiesNothing) {
    setMode("pkexec", "cancel");
    const CoreInstallResult result = ensureInstalled(tools(false));
    EXPECT_EQ(result.error,
              QStringLiteral("Запрос прав отменён. Без пароля администратора VPN-туннель создать нельзя."));
    EXPECT_FALSE(QFileInfo::exists(installed()));
}

TEST_F(LinuxInstallerTest, AsUserRefusedShowsTheTrimmedError) {
    setMode("pkexec", "fail");
    EXPECT_EQ(ensureInstalled(tools(false)).error,
              QStringLiteral("Не удалось получить права администратора: Error executing command as another user: "
                             "Not authorized\n\nThis incident has been reported."));
}

TEST_F(LinuxInstallerTest, AsUserPromptThatChangedNothingIsNotEffective) {
    setMode("pkexec", "noop");
    EXPECT_EQ(ensureInstalled(tools(false)).error, notApplied());
}

TEST_F(LinuxInstallerTest, AsUserWithoutPkexecSaysSo) {
    LinuxInstallerTools missing = tools(false);
    missing.pkexec = root.path() + QStringLiteral("/no/pkexec");
    EXPECT_EQ(ensureInstalled(missing).error,
              QStringLiteral("Не удалось получить права администратора: не найден pkexec (") + missing.pkexec +
                  QLatin1Char(')'));
}

TEST_F(LinuxInstallerTest, CurrentNeedsRootOwnerCapabilitiesAndSameBytes) {
    ASSERT_EQ(ensureInstalled(tools(true)).path, installed());
    EXPECT_TRUE(isCurrent(false));

    // Same bytes, capabilities gone.
    ASSERT_EQ(::removexattr(QFile::encodeName(installed()).constData(), "security.capability"), 0);
    EXPECT_FALSE(isCurrent(false));

    // Capabilities back, another owner (chown clears capabilities, so set them after).
    ASSERT_EQ(::chown(QFile::encodeName(installed()).constData(), 65534, 65534), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/setcap"),
                                {QStringLiteral("cap_net_admin,cap_net_raw+ep"), installed()}),
              0);
    EXPECT_FALSE(isCurrent(false));

    // Root again, one byte changed in place.
    ASSERT_EQ(ensureInstalled(tools(true)).path, installed());
    {
        QFile file(installed());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(20);
        file.write("#");
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/setcap"),
                                {QStringLiteral("cap_net_admin,cap_net_raw+ep"), installed()}),
              0);
    EXPECT_FALSE(isCurrent(false));

    // Only admin, not raw.
    ASSERT_EQ(ensureInstalled(tools(true)).path, installed());
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/setcap"), {QStringLiteral("cap_net_admin+ep"), installed()}),
              0);
    EXPECT_FALSE(isCurrent(false));

    // Permitted but not raised at start.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/setcap"),
                                {QStringLiteral("cap_net_admin,cap_net_raw+p"), installed()}),
              0);
    EXPECT_FALSE(isCurrent(false));
}

TEST_F(LinuxInstallerTest, MissingShippedCoreIsAPreparationError) {
    install(core, 0755);
    ASSERT_EQ(::chown(QFile::encodeName(installed()).constData(), 0, 0), 0);
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/sbin/setcap"),
                                {QStringLiteral("cap_net_admin,cap_net_raw+ep"), installed()}),
              0);
    QFile::remove(shipped);
    const CoreInstallResult result = ensureInstalled(tools(false));
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->startsWith(QStringLiteral("Ошибка подготовки ядра VPN: "))) << result.error->toStdString();
    EXPECT_TRUE(toolsRun().isEmpty());
}

// Someone with write access to the shipped core's folder swaps the file after the application read its
// digest and before the privileged copy: the copy is checked as root, and refused.
TEST_F(LinuxInstallerTest, SourceSwappedBeforeTheCopyIsRefused) {
    for (const bool outdated : {false, true}) {
        SCOPED_TRACE(outdated);
        writeFile(shipped, core);
        if (outdated) install("old core", 0755);
        setMode("pkexec", "swap");
        const CoreInstallResult result = ensureInstalled(tools(false));
        EXPECT_EQ(result.error, digestMismatchText());
        EXPECT_EQ(result.error, QStringLiteral("Ошибка подготовки ядра VPN: контрольная сумма sing-box не совпадает с ожидаемой"));
        EXPECT_EQ(result.path, std::nullopt);
        EXPECT_EQ(readFile(installed()), outdated ? QByteArray("old core") : QByteArray());
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(LinuxInstallerTest, SymbolicLinkAsTheShippedCoreIsNotFollowed) {
    const QString real = shipped + QStringLiteral(".real");
    ASSERT_TRUE(QFile::rename(shipped, real));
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
    pinned.coreSha256 = QString(64, QLatin1Char('0'));
    EXPECT_EQ(ensureInstalled(pinned).error, digestMismatchText());
    EXPECT_TRUE(toolsRun().isEmpty());

    pinned.coreSha256 = coreDigest().toUpper();
    EXPECT_EQ(ensureInstalled(pinned).path, installed());
    expectInstalled();
}

TEST(LinuxInstallCommand, QuotesEveryPathForTheShell) {
    const QString staged = QStringLiteral("'/d d/.sing-box.new'");
    EXPECT_EQ(LinuxCoreInstaller::installCommand(QStringLiteral("/s/it's \"x\" \\"), QStringLiteral("/d d"),
                                                 QStringLiteral("/usr/sbin/setcap"), QStringLiteral("/usr/bin/sha256sum"),
                                                 QStringLiteral("AB12")),
              QStringLiteral("mkdir -p '/d d' && rm -rf ") + staged + QStringLiteral(" && cp -RP '/s/it'\\''s \"x\" \\' ") +
                  staged + QStringLiteral(" && if [ -f ") + staged + QStringLiteral(" ] && [ ! -L ") + staged +
                  QStringLiteral(" ] && [ \"$('/usr/bin/sha256sum' < ") + staged +
                  QStringLiteral(")\" = 'ab12  -' ]; then chown 0:0 ") + staged + QStringLiteral(" && chmod 0755 ") +
                  staged + QStringLiteral(" && '/usr/sbin/setcap' cap_net_admin,cap_net_raw+ep ") + staged +
                  QStringLiteral(" && mv -f ") + staged + QStringLiteral(" '/d d/sing-box'; else rm -rf ") + staged +
                  QStringLiteral("; echo veltvpn-core-digest-mismatch >&2; exit 3; fi; rm -rf ") + staged +
                  QStringLiteral("; true"));
}

}  // namespace
}  // namespace veltvpn
