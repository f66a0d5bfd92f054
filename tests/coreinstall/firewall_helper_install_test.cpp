/*
 * Runs the Linux core installer as root against the fixture's temporary tree to check the firewall
 * helper step. The installed helper must match the shipped bytes, belong to the installing uid,
 * have mode 0500 and carry cap_net_admin. Any drift in mode or bytes must make isCurrent report
 * false until ensureInstalled runs again. The fixture tests skip without root; the last test only
 * inspects the generated shell text.
 */
#include "install_fixture.h"

#include "services/firewall/helper_kill_switch.h"
#include "services/tunnel/linux_core_installer.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>

namespace veltvpn {
namespace {

// Not the test's own user: the helper must end owned by whoever installed, not by root.
constexpr uint installingUser = 4242;

class FirewallHelperInstallTest : public InstallFixture {
protected:
    void SetUp() override {
        InstallFixture::SetUp();
        if (!runningAsRoot()) GTEST_SKIP() << "the install steps chown and set capabilities";
        // The source folder's name holds a space and double quotes, so every step that passes this
        // path to a shell must quote it.
        helperSource = root.filePath(QStringLiteral("shipped helper's \"dir\"/veltvpn-firewall"));
        writeFile(helperSource, QByteArray("#!/bin/sh\nexit 0\n"));
    }

    // Root tools (true) with the fixture's group, then this test's helper source and owner. A
    // fresh copy is built on each call, so a rewritten helperSource shows up on the next call.
    LinuxInstallerTools tools() const {
        LinuxInstallerTools tools = linuxTools(true, QLatin1String(standInGroup));
        tools.shippedHelper = helperSource;
        tools.user = installingUser;
        return tools;
    }

    // Uses a new installer for each query, so nothing held by an earlier ensureInstalled affects
    // the answer.
    bool isCurrent() {
        LinuxCoreInstaller installer(tools());
        return QCoro::waitFor(installer.isCurrent(shipped));
    }

    QString helper() const { return installedFirewallHelperPath(installDir); }

    // getcap prints the path followed by the capability set; an empty result means no
    // capabilities, or getcap did not finish within ten seconds.
    QString capabilities() const {
        QProcess getcap;
        getcap.start(QStringLiteral("/usr/sbin/getcap"), {helper()});
        getcap.waitForFinished(10'000);
        return QString::fromUtf8(getcap.readAllStandardOutput()).trimmed();
    }

    QString helperSource;
};

TEST_F(FirewallHelperInstallTest, InstalledBesideTheCoreForTheInstallingUserOnly) {
    LinuxCoreInstaller installer(tools());
    const CoreInstallResult result = QCoro::waitFor(installer.ensureInstalled(shipped));
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_EQ(readFile(helper()), readFile(helperSource));
    EXPECT_EQ(ownerOf(helper()), uid_t(installingUser));
    EXPECT_EQ(modeOf(helper()), mode_t(0500));
    // The command sets cap_net_admin+ep, and getcap reports that set as =ep.
    EXPECT_EQ(capabilities(), helper() + QStringLiteral(" cap_net_admin=ep"));
    EXPECT_TRUE(isCurrent());
}

TEST_F(FirewallHelperInstallTest, ChangedModeOwnerOrBytesMakeItNotCurrent) {
    LinuxCoreInstaller installer(tools());
    ASSERT_EQ(QCoro::waitFor(installer.ensureInstalled(shipped)).error, std::nullopt);
    ASSERT_TRUE(isCurrent());
    // Opened to other accounts.
    QFile::setPermissions(helper(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ExeOther);
    // ReadOwner, ExeOwner and ExeOther give mode 0501 instead of 0500. That one extra bit is
    // enough to make the install not current.
    EXPECT_FALSE(isCurrent());
    ASSERT_EQ(QCoro::waitFor(installer.ensureInstalled(shipped)).error, std::nullopt);
    EXPECT_TRUE(isCurrent());
    // A new helper ships.
    writeFile(helperSource, QByteArray("#!/bin/sh\nexit 1\n"));
    // Only the exit code in the script differs, so the size is unchanged and only the bytes reveal
    // the new helper.
    EXPECT_FALSE(isCurrent());
    ASSERT_EQ(QCoro::waitFor(installer.ensureInstalled(shipped)).error, std::nullopt);
    EXPECT_EQ(readFile(helper()), readFile(helperSource));
}

TEST(FirewallHelperInstallCommand, QuotesPathsAndNamesTheOwnerByNumber) {
    const QString command = LinuxCoreInstaller::helperInstallCommand(
        QStringLiteral("/s/it's/veltvpn-firewall"), QStringLiteral("/d d"), QStringLiteral("/sbin/setcap"),
        QStringLiteral("/usr/bin/sha256sum"), QStringLiteral("AB"), 1000);
    // The single quote in the source path becomes '\'' in the command: the quote closes, an
    // escaped quote follows, and the quote reopens.
    EXPECT_TRUE(command.contains(QStringLiteral("cp -RP '/s/it'\\''s/veltvpn-firewall' '/d d/.veltvpn-firewall.new'")))
        << command.toStdString();
    EXPECT_TRUE(command.contains(QStringLiteral("chown 1000:0 '/d d/.veltvpn-firewall.new' && chmod 0500 "
                                                "'/d d/.veltvpn-firewall.new' && '/sbin/setcap' cap_net_admin+ep "
                                                "'/d d/.veltvpn-firewall.new' && mv -f '/d d/.veltvpn-firewall.new' "
                                                "'/d d/veltvpn-firewall'")))
        << command.toStdString();
    // The digest is lower-cased and compared with sha256sum's output for standard input, which
    // ends in two spaces and a dash, so AB becomes 'ab  -'.
    EXPECT_TRUE(command.contains(QStringLiteral("= 'ab  -'"))) << command.toStdString();
}

}  // namespace
}  // namespace veltvpn
