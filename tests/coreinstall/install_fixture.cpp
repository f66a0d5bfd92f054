/*
 * Builds a fresh temporary tree for each install test. Every tool name is linked to the one
 * STANDIN_TOOL executable, and environment variables point that executable at a journal file and a
 * shims folder. SetUp also writes a shipped core under a path full of shell-special characters.
 * Tests then read the journal back with toolsRun and argumentsOf and switch a tool's behaviour
 * with setMode. TearDown clears the variables so one test's modes do not carry into the next.
 */
#include "install_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace veltvpn {

namespace {

// Variables the linked tool reads that must not survive between tests. setMode builds all of them
// from a tool name except STANDIN_SWAP, which SetUp sets itself.
const char* const modeVariables[] = {"STANDIN_OSASCRIPT", "STANDIN_STAT", "STANDIN_PKEXEC", "STANDIN_SETCAP",
                                     "STANDIN_SETFACL", "STANDIN_SWAP"};

}  // namespace

void InstallFixture::SetUp() {
    ASSERT_TRUE(root.isValid());
    _tools = root.path() + QStringLiteral("/tools");
    const QString shims = root.path() + QStringLiteral("/shims");
    ASSERT_TRUE(QDir().mkpath(_tools));
    ASSERT_TRUE(QDir().mkpath(shims));
    // These names go into the tools folder and reach the installer by full path through
    // linuxTools.
    for (const char* name : {"osascript", "stat", "shasum", "sha256sum", "pkexec", "setcap", "setfacl", "groupadd",
                             "usermod"}) {
        ASSERT_TRUE(QFile::link(QStringLiteral(STANDIN_TOOL), tool(QString::fromLatin1(name))));
    }
    // chown and xattr go into a separate shims folder, exported as STANDIN_SHIMS, rather than
    // among the tools handed to the installer.
    for (const char* name : {"chown", "xattr"}) {
        ASSERT_TRUE(QFile::link(QStringLiteral(STANDIN_TOOL), shims + QLatin1Char('/') + QLatin1String(name)));
    }
    _journal = root.path() + QStringLiteral("/journal.txt");
    qputenv("STANDIN_JOURNAL", QFile::encodeName(_journal));
    qputenv("STANDIN_SHIMS", QFile::encodeName(shims));
    // Cleared here as well as in TearDown, so every test starts with all tools in their default
    // mode even if the variables were set beforehand.
    for (const char* variable : modeVariables) qunsetenv(variable);

    // Single and double quotes, spaces and a backslash in these paths exercise the installer's
    // shell quoting.
    shipped = root.path() + QStringLiteral("/it's a \"new\" \\ core/sing-box");
    installDir = root.path() + QStringLiteral("/Application Support/Velt'VPN");
    rulesDir = root.path() + QStringLiteral("/polkit-1/rules d");
    // The bytes start like an ELF header and embed a NUL and a 0xff byte, so a text-based copy or
    // comparison would alter them. The explicit length 6 keeps the NUL inside the array.
    core = QByteArray("\x7f" "ELF stand-in core ") + QByteArray(5000, 'x') + QByteArray("\x00\xff end", 6);
    writeFile(shipped, core);
    // Names the file the linked tool overwrites when a tool runs in swap mode.
    qputenv("STANDIN_SWAP", QFile::encodeName(shipped));
}

void InstallFixture::TearDown() {
    qunsetenv("STANDIN_JOURNAL");
    qunsetenv("STANDIN_SHIMS");
    for (const char* variable : modeVariables) qunsetenv(variable);
}

QString InstallFixture::tool(const QString& name) const {
    return _tools + QLatin1Char('/') + name;
}

void InstallFixture::setMode(const char* name, const char* mode) {
    // The variable name comes from the tool name: setMode("pkexec", "cancel") sets
    // STANDIN_PKEXEC=cancel.
    qputenv((QByteArray("STANDIN_") + QByteArray(name).toUpper()).constData(), mode);
}

QStringList InstallFixture::toolsRun() const {
    QStringList tools;
    const QString text = QString::fromUtf8(readFile(_journal));
    // Each journal line is the tool name followed by its arguments, all separated by tabs; only
    // the first field is kept.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        tools.append(line.section(QLatin1Char('\t'), 0, 0));
    }
    return tools;
}

QStringList InstallFixture::argumentsOf(const QString& name) const {
    const QString text = QString::fromUtf8(readFile(_journal));
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList parts = line.split(QLatin1Char('\t'));
        // Stops at the first matching line, so a tool that ran twice reports only its first
        // arguments; a tool that never ran yields an empty list.
        if (parts.takeFirst() != name) continue;
        // Arguments containing newlines are journalled with the 0x1f unit separator in their
        // place, and this turns them back into newlines.
        for (QString& part : parts) part.replace(QChar(0x1f), QLatin1Char('\n'));
        return parts;
    }
    return {};
}

QStringList InstallFixture::leftovers() const {
    // Hidden entries are included, so a staged file such as .sing-box.new left behind counts as a
    // leftover.
    QStringList names = QDir(installDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("sing-box"));
    return names;
}

QString InstallFixture::coreDigest() const {
    return QString::fromLatin1(QCryptographicHash::hash(core, QCryptographicHash::Sha256).toHex());
}

void InstallFixture::clearJournal() {
    // readFile returns an empty array for a missing file, so after this the journal reads as no
    // tools run.
    QFile::remove(_journal);
}

void InstallFixture::install(const QByteArray& content, mode_t mode) {
    writeFile(installed(), content);
    // chmod overrides whatever mode the umask gave the file when writeFile created it, so the mode
    // is exactly the one passed in.
    ASSERT_EQ(::chmod(QFile::encodeName(installed()).constData(), mode), 0);
}

LinuxInstallerTools InstallFixture::linuxTools(bool root, const QString& group) const {
    LinuxInstallerTools tools;
    tools.installDir = installDir;
    tools.pkexec = tool(QStringLiteral("pkexec"));
    tools.setcap = tool(QStringLiteral("setcap"));
    tools.sha256sum = tool(QStringLiteral("sha256sum"));
    tools.groupadd = tool(QStringLiteral("groupadd"));
    tools.usermod = tool(QStringLiteral("usermod"));
    tools.setfacl = tool(QStringLiteral("setfacl"));
    tools.group = group;
    tools.rulesDir = rulesDir;
    // No pinned digest by default; the tests that pin one set it themselves.
    tools.coreSha256 = QString();
    // The lambda captures the flag by value, so the returned tools stay valid after this function
    // returns.
    tools.isRoot = [root] { return root; };
    return tools;
}

void InstallFixture::writeFile(const QString& path, const QByteArray& content) {
    // Creates any missing parent folders first, so a test can write to a path under a folder that
    // does not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray InstallFixture::readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

mode_t InstallFixture::modeOf(const QString& path) {
    struct stat info {};
    // A missing file gives mode 0 here and owner uid_t(-1) in ownerOf, values the tests never
    // expect, so the comparison fails.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
    // Keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits.
    return info.st_mode & 07777;
}

uid_t InstallFixture::ownerOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return uid_t(-1);
    return info.st_uid;
}

bool InstallFixture::runningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace veltvpn
