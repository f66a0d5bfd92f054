// The kill switch against a real kernel: two network namespaces made here, a veth pair between them and a
// server in the one that plays the internet. Traffic never leaves these namespaces.

#include "services/firewall/helper_kill_switch.h"

#include "task_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace veltvpn {
namespace {

using test::finish;

// The port of the server in the namespace that plays the internet; connects() aims here unless
// told otherwise.
constexpr int serverPort = 8080;
constexpr int loopbackPort = 8081;
constexpr int serverSeconds = 90;  // the servers end by themselves

const QString internetAddress = QStringLiteral("198.18.0.1");  // not a private range
const QString tunnelAddress = QStringLiteral("198.19.0.1");    // reached through the interface named veltvpn0
// Assigned to the same veth link as internetAddress and served by the same server, so only the
// kill switch's local-network rule decides whether it connects.
const QString lanAddress = QStringLiteral("192.168.77.1");

// exitCode stays -1 when the program did not start, ran over its time, or ended by a signal;
// output holds stdout and stderr merged.
struct Ran {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end, bounded; tests may block.
Ran run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A program that does not start within 5 s gives the default Ran: exit code -1 and no output.
    if (!process.waitForStarted(5000)) return {};
    process.write(input);
    // Closing stdin after the input lets a program that reads to its end, such as nft -f - or the
    // helper's apply, see EOF and go on.
    process.closeWriteChannel();
    // A program still running after 10 s is killed and reported like a failed start, so a hung
    // tool fails an assertion instead of holding up the suite.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    // A crash reports -1 instead of an exit code, so a caller comparing with 0 never takes it for
    // success.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Each test gets two fresh namespaces named after this process: a client one where the kill switch
// is applied and one that plays the internet. Two veth pairs link them, servers listen on both
// sides, and the helper is reached through a wrapper script that runs it inside the client
// namespace.
class NetnsKillSwitch : public testing::Test {
protected:
    void SetUp() override {
        // Making namespaces, links and nftables tables needs root; without it the test is skipped
        // rather than failed.
        if (::geteuid() != 0) GTEST_SKIP() << "SKIPPED: network namespaces need root";
        // ip and nft are also looked for in the sbin directories, which PATH may leave out.
        _ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        _nft = QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        _python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (_ip.isEmpty() || _nft.isEmpty() || _python.isEmpty()) GTEST_SKIP() << "SKIPPED: ip, nft or python3 missing";
        // The pid suffix keeps concurrent test processes apart: pid 4242 gives vks-client-4242 and
        // vks-net-4242.
        const QString suffix = QString::number(::getpid());
        _client = QStringLiteral("vks-client-") + suffix;
        _internet = QStringLiteral("vks-net-") + suffix;
        // The first namespace tests whether the system allows namespaces at all: failing here
        // skips, while the second failing below is a real error.
        if (run(_ip, {QStringLiteral("netns"), QStringLiteral("add"), _client}).exitCode != 0)
            GTEST_SKIP() << "SKIPPED: this system does not let the test make network namespaces";
        // Set once the client namespace exists, so TearDown deletes namespaces only if this run
        // made them, even when a later step fails.
        _made = true;
        ASSERT_EQ(ip({QStringLiteral("netns"), QStringLiteral("add"), _internet}), 0);
        _links();
        _writeFiles();
        _startServers();
        // Setup ends only when both servers answer, so a failed probe in a test means a block, not
        // a slow server start.
        ASSERT_TRUE(_waitForServer());
    }

    void TearDown() override {
        // Servers go first, before their namespaces; each was made with new in _startServers or
        // startResolver and is freed here.
        for (QProcess* server : _servers) {
            server->kill();
            server->waitForFinished(2000);
            delete server;
        }
        // The resolver's resolv.conf lies outside both the namespaces and the temporary directory,
        // so it is removed by hand; rmdir removes the directory only once it is empty.
        if (!_resolverConf.isEmpty()) {
            QFile::remove(_resolverConf);
            QDir().rmdir(QFileInfo(_resolverConf).path());
        }
        // Deleting a namespace takes its links and its nftables tables with it.
        if (_made) {
            ip({QStringLiteral("netns"), QStringLiteral("del"), _client});
            ip({QStringLiteral("netns"), QStringLiteral("del"), _internet});
        }
    }

    int ip(const QStringList& arguments) { return run(_ip, arguments).exitCode; }
    // Runs a command inside a namespace through ip netns exec; the command must start with a full
    // program path such as _ip or _python.
    int in(const QString& ns, const QStringList& command) {
        return run(_ip, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + command).exitCode;
    }
    // Keeps nft's output so listings can be compared; input is fed to nft when it is given -f -.
    Ran nftIn(const QString& ns, const QStringList& arguments, const QByteArray& input = {}) {
        return run(_ip, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, _nft} + arguments, input);
    }

    // True only if the Python probe, run in the client namespace, exits 0. A given mark is passed
    // to the probe as its last argument, which is how the tests try the core's mark and a foreign
    // one.
    bool connects(const QString& address, int port = serverPort, std::optional<std::uint32_t> mark = std::nullopt) {
        QStringList probe{_python, _probe, QStringLiteral("tcp"), address, QString::number(port)};
        if (mark) probe << QString::number(*mark);
        return in(_client, probe) == 0;
    }
    // A DHCP probe from the client to the internet namespace's address; exit 0 is read as the DHCP
    // ports getting through.
    bool dhcpAnswered() { return in(_client, {_python, _probe, QStringLiteral("dhcp"), internetAddress}) == 0; }
    // The foreign table's full listing: tests compare it before and after to show the kill switch
    // never changes another program's table.
    QString otherTable() {
        return nftIn(_client, {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                               QStringLiteral("othertest")}).output;
    }

    // A resolver in the namespace that plays the internet for what runs in the client's (ip netns exec
    // puts /etc/netns/<name>/resolv.conf in place): it writes down every name it is asked and knows none.
    bool startResolver() {
        const QString etc = QStringLiteral("/etc/netns/") + _client;
        // mkpath also succeeds when the directory already exists.
        if (!QDir().mkpath(etc)) return false;
        _resolverConf = etc + QStringLiteral("/resolv.conf");
        QFile conf(_resolverConf);
        if (!conf.open(QIODevice::WriteOnly)) return false;
        // One attempt with a one-second timeout keeps any lookup that goes unanswered short.
        conf.write("nameserver " + internetAddress.toUtf8() + "\noptions timeout:1 attempts:1\n");
        conf.close();
        // The log goes in the temporary directory; the loop below treats its appearance as the
        // sign that the resolver is up.
        _resolverLog = _dir.filePath(QStringLiteral("names-asked"));
        auto* server = new QProcess();
        server->start(_ip, {"netns", "exec", _internet, _python, _probe, "dns", QString::number(serverSeconds), _resolverLog});
        _servers.push_back(server);
        // Up to 50 tries 100 ms apart, about 5 s, for the resolver to start.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (QFile::exists(_resolverLog)) return true;
            ::usleep(100'000);
        }
        return false;
    }
    // One name per line; a log that is missing or unreadable reads as no names asked.
    QStringList namesAsked() const {
        QFile log(_resolverLog);
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A new kill switch over the wrapper on every call, so a fresh instance can find state that an
    // earlier process left, as the crash test does.
    NftKillSwitch killSwitch() { return NftKillSwitch({.helper = _wrapper, .timers = nullptr}); }

    // A configuration as the engine starts it with the kill switch on.
    const std::string config = R"({"inbounds":[{"type":"tun","interface_name":"veltvpn0"}],"route":{"default_mark":22134}})";

    // Filled in by SetUp, with _probe and _wrapper set in _writeFiles.
    QString _client, _internet, _ip, _nft, _python, _probe, _wrapper;

private:
    void _links() {
        const QString client = _client, net = _internet;
        // The physical link, with a public and a private network on it.
        ASSERT_EQ(ip({"link", "add", "vkc0", "netns", client, "type", "veth", "peer", "name", "vkn0", "netns", net}), 0);
        // A link named like the tunnel.
        ASSERT_EQ(ip({"link", "add", "veltvpn0", "netns", client, "type", "veth", "peer", "name", "vkt0", "netns", net}), 0);
        for (const auto& [ns, link, address] :
             std::initializer_list<std::tuple<QString, QString, QString>>{{client, "vkc0", "198.18.0.2/24"},
                                                                          {client, "vkc0", "192.168.77.2/24"},
                                                                          {client, "veltvpn0", "198.19.0.2/24"},
                                                                          {net, "vkn0", "198.18.0.1/24"},
                                                                          {net, "vkn0", "192.168.77.1/24"},
                                                                          {net, "vkt0", "198.19.0.1/24"}}) {
            // Addresses are set from inside each namespace, since the links were made directly in
            // their namespaces.
            ASSERT_EQ(in(ns, {_ip, "addr", "add", address, "dev", link}), 0);
        }
        // lo is raised too: a new namespace's loopback starts down, and the loopback server and
        // probe need it.
        for (const auto& [ns, link] : std::initializer_list<std::pair<QString, QString>>{
                 {client, "vkc0"}, {client, "veltvpn0"}, {client, "lo"}, {net, "vkn0"}, {net, "vkt0"}, {net, "lo"}}) {
            ASSERT_EQ(in(ns, {_ip, "link", "set", link, "up"}), 0);
        }
        // Another program's table, which must stay as it is throughout.
        ASSERT_EQ(nftIn(_client, {"-f", "-"},
                        "table inet othertest {\n chain out {\n  type filter hook output priority 10; policy accept;\n"
                        "  meta mark 0x00000007 accept comment \"theirs\"\n }\n}\n")
                      .exitCode,
                  0);
    }

    void _writeFiles() {
        ASSERT_TRUE(_dir.isValid());
        // The probe script is taken from the source tree, at a path fixed at build time.
        _probe = QStringLiteral(VELTVPN_SOURCE_DIR "/tests/firewall/netns_probe.py");
        // The helper run inside the client namespace, the way the installed one runs in the user's.
        _wrapper = _dir.filePath(QStringLiteral("helper-in-namespace"));
        QFile wrapper(_wrapper);
        ASSERT_TRUE(wrapper.open(QIODevice::WriteOnly));
        // exec makes the helper replace the shell, and "$@" passes on the arguments, such as
        // apply, with stdin reaching the helper.
        wrapper.write(("#!/bin/sh\nexec " + _ip + " netns exec " + _client + " " FIREWALL_HELPER " \"$@\"\n").toUtf8());
        wrapper.close();
        // Owner-only rights are enough, since the tests run as root.
        wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void _startServers() {
        // One server on serverPort in the internet namespace and one on loopbackPort in the client
        // namespace; each ends by itself after serverSeconds if TearDown has not killed it.
        for (const auto& [ns, port] : std::initializer_list<std::pair<QString, int>>{{_internet, serverPort}, {_client, loopbackPort}}) {
            auto* server = new QProcess();
            server->start(_ip, {"netns", "exec", ns, _python, _probe, "serve", QString::number(port), QString::number(serverSeconds)});
            _servers.push_back(server);
        }
    }

    bool _waitForServer() {
        // Up to 50 tries 100 ms apart, about 5 s, and both servers must answer in the same try.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (connects(internetAddress) && connects(QStringLiteral("127.0.0.1"), loopbackPort)) return true;
            ::usleep(100'000);
        }
        return false;
    }

    // Holds the wrapper script and the resolver log, and is removed with the fixture.
    QTemporaryDir _dir;
    // _resolverConf stays empty unless startResolver ran, which TearDown checks before removing
    // anything.
    QString _resolverConf, _resolverLog;
    std::vector<QProcess*> _servers;
    bool _made = false;
};

// Follows the whole course: plain traffic works, engaging blocks all but the allowed ways out,
// engaging again with the local network allowed opens only that, and lifting restores plain
// traffic.
TEST_F(NetnsKillSwitch, BlocksAllButTunnelCoreLoopbackAndDhcp) {
    const QString theirs = otherTable();
    // The foreign table must be there and listed, or the equality checks later would prove
    // nothing.
    ASSERT_TRUE(theirs.contains(QStringLiteral("theirs")));
    ASSERT_TRUE(connects(internetAddress)) << "plain connection before the block";
    ASSERT_TRUE(connects(lanAddress));

    NftKillSwitch firewall = killSwitch();
    ASSERT_EQ(finish(firewall.engage(config, {})), std::nullopt);
    EXPECT_TRUE(finish(firewall.isEngaged()));

    EXPECT_FALSE(connects(internetAddress)) << "plain connection";
    EXPECT_TRUE(connects(tunnelAddress)) << "through the interface named like the tunnel";
    EXPECT_TRUE(connects(internetAddress, serverPort, killswitch::coreMark)) << "with the core's mark";
    // 0x7 is the mark the foreign table accepts in its own chain, so this shows that accept does
    // not get past the kill switch.
    EXPECT_FALSE(connects(internetAddress, serverPort, 0x7)) << "with another mark";
    EXPECT_TRUE(connects(QStringLiteral("127.0.0.1"), loopbackPort)) << "loopback";
    EXPECT_TRUE(dhcpAnswered()) << "DHCP ports";
    EXPECT_FALSE(connects(lanAddress)) << "local network while not allowed";
    // Engaging changed nothing in the foreign table.
    EXPECT_EQ(otherTable(), theirs);

    // Allowing the local network replaces the block in place.
    ASSERT_EQ(finish(firewall.engage(config, {.allowLocalNetwork = true})), std::nullopt);
    EXPECT_TRUE(connects(lanAddress)) << "local network when allowed";
    EXPECT_FALSE(connects(internetAddress)) << "plain connection with the local network allowed";

    ASSERT_EQ(finish(firewall.lift()), std::nullopt);
    EXPECT_FALSE(finish(firewall.isEngaged()));
    EXPECT_TRUE(connects(internetAddress)) << "plain connection after removal";
    EXPECT_EQ(otherTable(), theirs);
    // Lifting again is no error.
    EXPECT_EQ(finish(firewall.lift()), std::nullopt);
}

TEST_F(NetnsKillSwitch, BlockOutlivesTheProcessThatAppliedIt) {
    NftKillSwitch firewall = killSwitch();
    // The exact rules engage would load, as text, so a separate process can give them to the
    // helper on stdin.
    const QByteArray rules = firewall.rulesText(firewall.rulesFor(config, {})).toUtf8();
    // A process that applies the block and then dies by SIGKILL, as a crashed client would.
    QProcess applier;
    // The shell applies the block through the wrapper and then turns into a sleep, so the process
    // that applied it stays alive until it is killed.
    applier.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), _wrapper + QStringLiteral(" apply && exec sleep 30")});
    ASSERT_TRUE(applier.waitForStarted(5000));
    applier.write(rules);
    applier.closeWriteChannel();
    bool engaged = false;
    // Polls for up to about 5 s, since the apply runs in the child while this test waits.
    for (int attempt = 0; attempt < 50 && !engaged; ++attempt) {
        engaged = finish(firewall.isEngaged());
        if (!engaged) ::usleep(100'000);
    }
    ASSERT_TRUE(engaged);
    // SIGKILL gives the process no chance to clean up, so what remains is only what the kernel
    // holds.
    applier.kill();
    ASSERT_TRUE(applier.waitForFinished(5000));

    EXPECT_TRUE(finish(firewall.isEngaged())) << "found at the next start";
    EXPECT_FALSE(connects(internetAddress)) << "plain connection after the applier died";
    ASSERT_EQ(finish(firewall.lift()), std::nullopt);
    EXPECT_TRUE(connects(internetAddress));
}

TEST_F(NetnsKillSwitch, HelperRefusesAnythingButItsTable) {
    const QString theirs = otherTable();
    // Texts that touch more than the helper's own table: flushing the whole ruleset, and creating
    // and deleting the foreign table.
    for (const QByteArray& text : {QByteArray("flush ruleset\n"), QByteArray("table inet othertest {}\ndelete table inet othertest\n")}) {
        const Ran refused = run(_wrapper, {QStringLiteral("apply")}, text);
        EXPECT_EQ(refused.exitCode, firewallhelper::refused) << refused.output.toStdString();
    }
    // The flush command is refused as well.
    EXPECT_EQ(run(_wrapper, {QStringLiteral("flush")}).exitCode, firewallhelper::refused);
    EXPECT_EQ(otherTable(), theirs);
    // Nothing was applied, so plain traffic still flows.
    EXPECT_TRUE(connects(internetAddress));
}

TEST_F(NetnsKillSwitch, HelperRefusesNamesBeforeTheFirewallToolLooksThemUp) {
    ASSERT_TRUE(startResolver());
    // A block that looks valid, except that one set element is a host name, which nft would look
    // up while reading the text.
    const QByteArray text =
        "table inet veltvpn {}\ndelete table inet veltvpn\ntable inet veltvpn {\n\tchain output {\n"
        "\t\ttype filter hook output priority 0; policy drop;\n"
        "\t\tip daddr { dead.beef, 10.0.0.0/8 } accept comment \"local network\"\n\t}\n}\n";

    const Ran refused = run(_wrapper, {QStringLiteral("apply")}, text);
    EXPECT_EQ(refused.exitCode, firewallhelper::refused) << refused.output.toStdString();
    // The refusal names the offending word.
    EXPECT_TRUE(refused.output.contains(QStringLiteral("dead.beef"))) << refused.output.toStdString();
    // An empty log shows the text was refused before nft could look the name up.
    EXPECT_TRUE(namesAsked().isEmpty()) << "the firewall tool looked up: " << namesAsked().join(u' ').toStdString();
    // A refused text leaves nothing engaged.
    EXPECT_FALSE(finish(killSwitch().isEngaged()));

    // The same text given to nft itself (checked, not loaded) reaches the resolver: the case above is real.
    nftIn(_client, {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-")}, text);
    // The name reached the resolver here, so the empty log above comes from the refusal and not
    // from a resolver that was not listening.
    EXPECT_TRUE(namesAsked().contains(QStringLiteral("dead.beef"))) << namesAsked().join(u' ').toStdString();
}

}  // namespace
}  // namespace veltvpn
