/*
 * Support for tests that start the fake core: a base configuration it accepts, a loopback port,
 * and a search for fake cores left running. SetUp puts an owner variable holding this program's
 * pid into the environment, so every process started afterwards, and their orphans, carry it.
 * strayFakeCores finds live processes running the fake core's binary with that exact entry.
 * TearDown waits for them to go, then kills and reports whatever is left.
 */
#include "fake_core_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QtCore/qtestsupport_core.h>

#include <csignal>
#include <unistd.h>

namespace veltvpn::test {

namespace {

// Every process started from this test program inherits the mark, orphans too.
constexpr const char* ownerVariable = "VELTVPN_TEST_OWNER";

// The exact "NAME=pid" entry as it appears in a process's environment block, so processes marked
// by another test program's pid don't match.
QByteArray ownerMark() { return QByteArray(ownerVariable) + "=" + QByteArray::number(::getpid()); }

// Set in this process, so it passes on to each child started afterwards, not to ones already
// running.
void markChildren() { qputenv(ownerVariable, QByteArray::number(::getpid())); }

}  // namespace

QString fakeCorePath() { return QStringLiteral(VELTVPN_FAKE_CORE); }

nlohmann::ordered_json fakeCoreConfig(const nlohmann::ordered_json& directives,
                                      const std::optional<QString>& controller) {
    using json = nlohmann::ordered_json;
    json config = json::parse(R"({
      "log": {"level": "info"},
      "inbounds": [{"type": "tun", "tag": "tun-in", "address": ["172.19.0.1/30"], "auto_route": true}],
      "outbounds": [
        {"type": "selector", "tag": "proxy", "outbounds": ["auto", "node-a", "node-b"]},
        {"type": "urltest", "tag": "auto", "outbounds": ["node-a", "node-b"]},
        {"type": "vless", "tag": "node-a", "server": "127.0.0.1", "server_port": 10001, "uuid": "00000000-0000-0000-0000-000000000001"},
        {"type": "vless", "tag": "node-b", "server": "127.0.0.1", "server_port": 10002, "uuid": "00000000-0000-0000-0000-000000000002"},
        {"type": "direct", "tag": "direct"}
      ],
      "route": {"final": "proxy"}
    })");
    // Without a controller the configuration has no experimental member, so the core starts no
    // control API.
    if (controller) config["experimental"] = json{{"clash_api", {{"external_controller", controller->toStdString()}}}};
    // Replaces any fake_core member already there; the directives go in as given.
    config["fake_core"] = directives;
    return config;
}

quint16 freeLoopbackPort() {
    QTcpServer server;
    // Port 0 lets the system pick a free port; the server closes it when it goes out of scope on
    // return.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

std::vector<int> strayFakeCores() {
    std::vector<int> found;
    // Canonical, because it is compared with the target of each process's exe link, which has
    // symlinks resolved.
    const QString program = QFileInfo(fakeCorePath()).canonicalFilePath();
    const QByteArray mark = ownerMark();
    const auto entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const int pid = entry.toInt(&isPid);
        // Only numeric entries under /proc are processes.
        if (!isPid) continue;
        const QString base = QStringLiteral("/proc/") + entry;
        if (QFileInfo(base + QStringLiteral("/exe")).symLinkTarget() != program) continue;
        QFile stat(base + QStringLiteral("/stat"));
        // Processes whose files can't be read, or that end in between, are skipped.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray statText = stat.readAll();
        // The state letter follows ") " after the command name; searching from the end copes with
        // a ')' inside that name.
        const int close = statText.lastIndexOf(')');
        if (close > 0 && statText.mid(close + 2, 1) == "Z") continue;  // already dead, not yet reaped
        QFile environ(base + QStringLiteral("/environ"));
        if (!environ.open(QIODevice::ReadOnly)) continue;
        // The environment block is NUL-separated, and an entry must equal the mark exactly.
        if (environ.readAll().split('\0').contains(mark)) found.push_back(pid);
    }
    return found;
}

void FakeCoreTest::SetUp() {
    markChildren();
    ASSERT_TRUE(_dir.isValid());
}

void FakeCoreTest::TearDown() {
    // A core being stopped may need a moment to go.
    const bool clean = QTest::qWaitFor([] { return strayFakeCores().empty(); }, 6000);
    // Looked up again after the wait, so only cores still alive are killed and counted.
    const auto strays = strayFakeCores();
    for (int pid : strays) ::kill(pid, SIGKILL);
    EXPECT_TRUE(clean) << strays.size() << " fake core(s) outlived the test";
}

}  // namespace veltvpn::test
