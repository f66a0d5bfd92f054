#pragma once

#include "services/tunnel/linux_core_installer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace veltvpn {

// An existing group standing for the core's in the Linux tests; root, who runs them, is not in it.
inline constexpr const char* standInGroup = "users";

// Stand-in tools in a temporary tree whose paths hold spaces, quotes and backslashes; a journal of the
// tools that ran.
class InstallFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The stand-in for a system tool.
    QString tool(const QString& name) const;
    // What the stand-in for `name` does: "cancel", "fail", "noop", "swap" (a prompt that first overwrites
    // the shipped core) or "" (the real work).
    static void setMode(const char* name, const char* mode);
    // The tools that ran, in order ("shell" is the command a prompt ran).
    QStringList toolsRun() const;
    // The arguments of the first run of `name`.
    QStringList argumentsOf(const QString& name) const;
    void clearJournal();

    QString installed() const { return installDir + QStringLiteral("/sing-box"); }
    // What the install directory holds besides the installed core: nothing, after any install.
    QStringList leftovers() const;
    // The shipped core's SHA-256, lower-case hex.
    QString coreDigest() const;
    // Puts an installed core in place with the given content and mode (as is: owned by the test's user).
    void install(const QByteArray& content, mode_t mode);

    // The Linux installer's tools: the stand-ins, the install and polkit rules folders here, and `group`
    // for the core's (an existing one: the tests never change the machine's accounts).
    LinuxInstallerTools linuxTools(bool root, const QString& group) const;

    static void writeFile(const QString& path, const QByteArray& content);
    static QByteArray readFile(const QString& path);
    static mode_t modeOf(const QString& path);
    static uid_t ownerOf(const QString& path);
    static bool runningAsRoot();

    QTemporaryDir root;
    QString shipped;     // under a directory named with a space, both quotes and a backslash
    QString installDir;  // with a space and a single quote
    QString rulesDir;    // the polkit rules folder, with a space
    QByteArray core;     // the shipped core's bytes

private:
    QString _tools;
    QString _journal;
};

}  // namespace veltvpn
