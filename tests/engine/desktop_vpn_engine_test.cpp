// The engine against real processes of the fake core.

#include "services/tunnel/desktop_vpn_engine.h"

#include "fake_core/fake_core_harness.h"
#include "platform/platform_registry.h"
#include "services/tunnel/core_options.h"
#include "services/tunnel/singbox_migrate.h"
#include "services/tunnel/vpn_engine.h"
#include "state/app_providers.h"
#include "task_helpers.h"
#include "virtual_time.h"

#include "build_constants.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace veltvpn;
using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using test::fakeCorePath;
using test::strayFakeCores;

namespace {

// This machine's words for a core without its rights (the tests run on Linux).
const QString noRightsText = QStringLiteral(
    "Нет прав на создание VPN-туннеля: ядру sing-box нужно право cap_net_admin. Нажмите «Подключить» ещё раз "
    "и подтвердите установку ядра паролем администратора.");

// Names of the environment variables that must reach the core set to true; the environment test
// looks for each one as a NAME=true line in the environment dump the fake core writes.
const char* const deprecatedFeatureVariables[] = {
    "ENABLE_DEPRECATED_LEGACY_DNS_FAKEIP_OPTIONS",         "ENABLE_DEPRECATED_LEGACY_DNS_SERVERS",
    "ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS",                 "ENABLE_DEPRECATED_TUN_ADDRESS_X",
    "ENABLE_DEPRECATED_GEOIP",                             "ENABLE_DEPRECATED_GEOSITE",
    "ENABLE_DEPRECATED_OUTBOUND_DNS_RULE_ITEM",            "ENABLE_DEPRECATED_DESTINATION_ADDRESS_DNS_RULE_ITEM",
    "ENABLE_DEPRECATED_LEGACY_DOMAIN_STRATEGY_OPTIONS",    "ENABLE_DEPRECATED_MISSING_DOMAIN_RESOLVER",
};

// An installer that answers as told, optionally after a virtual second.
class FakeInstaller final : public CoreInstaller {
public:
    // Records the call with its shipped path, then, when delay is set, suspends for one second on
    // that virtual clock so a test can act while this step is still pending; a returned text means
    // refusal, nullopt lets the start go on.
    QCoro::Task<std::optional<QString>> ensurePrivilege(QString shippedPath) override {
        calls << QStringLiteral("ensurePrivilege ") + shippedPath;
        if (delay) co_await delay->sleep(1000ms);
        co_return privilegeError;
    }
    // Records the call and returns the preset result unchanged; the expected call lists show it is
    // reached only after ensurePrivilege answered nullopt.
    QCoro::Task<CoreInstallResult> ensureInstalled(QString shippedPath) override {
        calls << QStringLiteral("ensureInstalled ") + shippedPath;
        co_return result;
    }
    // Every installed core counts as current, so no case depends on version checks.
    QCoro::Task<bool> isCurrent(QString) override { co_return true; }

    // A value makes the privilege step fail with exactly this text, which then becomes the status
    // error.
    std::optional<QString> privilegeError;
    // Either an error text to report or the path of the installed core that the engine runs
    // instead of the shipped one.
    CoreInstallResult result;
    // Each call in order as "name path", compared whole against a case's expected list, so an
    // extra or missing call fails the case.
    QStringList calls;
    // Null answers at once; set, ensurePrivilege waits one second of this clock before answering.
    test::VirtualTime* delay = nullptr;
};

// Every status a stream emits, in order.
struct StatusLog {
    // Arrival order is kept; tests clear it between phases so later assertions see only the
    // statuses of the phase under test.
    std::vector<VpnStatus> all;
    // Holds the registration returned by listen.
    Registration subscription;

    // The callback captures this, so the log must outlive every emission of the stream it listens
    // to.
    void attach(VpnStatusStream& stream) {
        subscription = stream.listen([this](const VpnStatus& status) { all.push_back(status); });
    }
    // Reduces the log to stages alone, the form most assertions compare.
    std::vector<VpnStage> stages() const {
        std::vector<VpnStage> out;
        for (const auto& status : all) out.push_back(status.stage());
        return out;
    }
    // Spins the Qt event loop through qWaitFor until at least count statuses arrived or ms pass,
    // returning false on timeout; process exits and queued work are only delivered while it spins.
    bool waitForCount(std::size_t count, int ms = 5000) {
        return QTest::qWaitFor([&] { return all.size() >= count; }, ms);
    }
    // Undefined on an empty log, so callers first wait for a count or assert the stages.
    const VpnStatus& last() const { return all.back(); }
};

// A missing or unreadable file gives the same empty array as an empty file.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// /proc holds the arguments NUL-separated with a trailing NUL, so "a\0b\0" splits into "a", "b",
// "" and the empty last piece is dropped; a vanished process reads as empty, splits into one empty
// piece, and so yields an empty list.
QList<QByteArray> commandLine(int pid) {
    auto parts = readAll(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    return parts;
}

// Keeps permission and special bits only through the 07777 mask, so an owner read-write file gives
// 0600; -1 when stat fails, such as for a missing file.
int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

class DesktopVpnEngineTest : public test::FakeCoreTest {
protected:
    // Keeps every run inside the test directory: the fake core as the binary, no privileged
    // install, a counter in place of quitting. Null timers means real time; passing a VirtualTime
    // lets a test step the engine's waits by hand.
    DesktopVpnEngineSeams seams(Timers* timers = nullptr) {
        DesktopVpnEngineSeams s;
        s.timers = timers;
        // Captures this, so these seams are only usable while the fixture lives.
        s.tempDir = [this] { return tmp(); };
        s.resolveBinary = [] { return std::optional<QString>(fakeCorePath()); };
        s.privilegedInstall = false;
        s.quitApplication = [this] { ++quits; };
        // Nothing of the host's: its routing rules and its network interfaces stay out of these tests.
        s.clearCoreLeftovers = []() -> QCoro::Task<> { co_return; };
        // Reporting every interface absent means a tunnel with a fixed name never waits for its
        // name to come free.
        s.interfacePresent = [](const QString&) { return false; };
        return s;
    }

    // Replaces the previous engine without calling dispose on it, and re-attaches the log to the
    // new engine's stream, so loops dispose the old engine before calling make again.
    void make(DesktopVpnEngineSeams s) {
        engine = std::make_unique<DesktopVpnEngine>(std::move(s));
        log.attach(engine->statusStream());
    }

    // Dispose before reset so the engine ends its core while it still exists; a test that moved
    // the engine into a facade leaves it null and skips both.
    void TearDown() override {
        if (engine) engine->dispose();
        engine.reset();
        test::FakeCoreTest::TearDown();
    }

    // The fake core's standard configuration; the engine's tests never need its control API.
    static std::string config(json directives = json::object()) {
        // Overrides any noApi the caller passed before the harness builds the configuration.
        directives["noApi"] = true;
        return test::fakeCoreConfig(directives).dump();
    }

    QString tmp() const { return dir() + QStringLiteral("/private"); }
    QString configFile() const { return tmp() + QStringLiteral("/veltvpn_singbox.json"); }
    QString logFile() const { return tmp() + QStringLiteral("/veltvpn-singbox.log"); }

    // Reports a failure when the count of fake cores is not one but does not abort; with none it
    // returns -1, which kill and pid comparisons then receive.
    int onlyCore() {
        const auto cores = strayFakeCores();
        EXPECT_EQ(cores.size(), 1u);
        return cores.empty() ? -1 : cores.front();
    }

    std::unique_ptr<DesktopVpnEngine> engine;
    StatusLog log;
    int quits = 0;
};

TEST_F(DesktopVpnEngineTest, ConnectedExactlyWhenTheCoreHasLived900Ms) {
    test::VirtualTime time;
    make(seams(&time));
    // The task is kept but not awaited, so the test can step the clock while the start is still
    // under way.
    auto starting = engine->start(config());
    EXPECT_EQ(log.stages(), std::vector<VpnStage>{VpnStage::connecting});
    // The core comes up for real; then the alive wait is the one timer left on the virtual clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().size() == 1 && time.pendingTimers() == 1; }, 5000));
    // One millisecond short of 900: still only connecting.
    time.advance(899ms);
    EXPECT_EQ(log.stages(), std::vector<VpnStage>{VpnStage::connecting});
    // The 900th millisecond fires the alive wait and emits connected.
    time.advance(1ms);
    ASSERT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::connected}));
    // The connected status carries the engine's default location text and no error.
    EXPECT_EQ(log.last().location(), QStringLiteral("Авто"));
    EXPECT_FALSE(log.last().error());
}

TEST_F(DesktopVpnEngineTest, RunsTheCoreWithItsArgumentsEnvironmentAndAPrivateConfig) {
    // The config file is made in advance with stale content and mode 0644, so the checks below
    // show the engine replaces both the content and the mode.
    ASSERT_TRUE(QDir().mkpath(tmp()));
    QFile older(configFile());  // left by an earlier run, readable by others
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("old");
    older.close();
    ASSERT_EQ(::chmod(QFile::encodeName(configFile()).constData(), 0644), 0);
    // A variable of the test's own environment, to show the core inherits the parent environment
    // besides the added variables; removed at the end.
    qputenv("VELTVPN_ENGINE_TEST_INHERITED", "kept");

    make(seams());
    const QString envFile = path(QStringLiteral("env.txt"));
    // envFile makes the fake core dump its environment, one VAR=value per line, read back after
    // the start.
    const std::string text = config(json{{"envFile", envFile.toStdString()}});
    QElapsedTimer clock;
    clock.start();
    // In real time the start returns only after the 900 ms alive wait, hence the lower bound; the
    // upper one bounds the rest of the start.
    QCoro::waitFor(engine->start(text));
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::connected}));

    // The core runs as binary, run, -c and the config path, with no other arguments.
    EXPECT_EQ(commandLine(onlyCore()), (QList<QByteArray>{fakeCorePath().toUtf8(), "run", "-c", configFile().toUtf8()}));
    const auto environment = readAll(envFile).split('\n');
    for (const char* variable : deprecatedFeatureVariables)
        EXPECT_TRUE(environment.contains(QByteArray(variable) + "=true")) << variable;
    EXPECT_TRUE(environment.contains("VELTVPN_ENGINE_TEST_INHERITED=kept"));
    // What the core reads is the migrated text with this start's control secret, never the
    // caller's text as given.
    EXPECT_EQ(readAll(configFile()).toStdString(), migrateSingboxConfig(text, {engine->controlSecret().toStdString()}));
    // Both files end as 0600, even though the config existed as 0644 before.
    EXPECT_EQ(modeOf(configFile()), 0600);
    EXPECT_EQ(modeOf(logFile()), 0600);
    qunsetenv("VELTVPN_ENGINE_TEST_INHERITED");
}

TEST_F(DesktopVpnEngineTest, TheCoreStartsWithTheKillSwitchsTunnelAndMarkAndTheExcludedAppsGoingDirect) {
    make(seams());
    const std::string text = config();
    // Designated initializers; every other CoreOptions field keeps its default.
    const CoreOptions options{.killSwitch = true, .excludedApps = {QStringLiteral("firefox")}};
    // The facade takes the engine, leaving the fixture's pointer null for TearDown.
    VpnEngine facade(std::move(engine));
    ASSERT_TRUE(QCoro::waitFor(facade.start(text, options)));

    // Exactly the text the kill switch's rules are made from.
    const std::string written = readAll(configFile()).toStdString();
    // desktopCoreConfig with the options is the reference; the checks below pin three parts of its
    // result.
    EXPECT_EQ(written, desktopCoreConfig(text, options, {facade.controlSecret().toStdString()}));
    const json core = json::parse(written);
    // The route's default mark must equal this fixed value.
    EXPECT_EQ(core["route"]["default_mark"], 0x5676);
    bool tunNamed = false;
    // The flag keeps only the last tun inbound's result, so it is that inbound whose interface
    // name is checked.
    for (const json& inbound : core["inbounds"])
        if (inbound.value("type", "") == "tun") tunNamed = inbound.value("interface_name", "") == "veltvpn0";
    EXPECT_TRUE(tunNamed) << written;
    // The excluded app's name must appear somewhere in the written text; where it sits is left to
    // desktopCoreConfig.
    EXPECT_NE(written.find("firefox"), std::string::npos);

    // Without options the text is the desktop's rewrite alone.
    ASSERT_TRUE(QCoro::waitFor(facade.reloadConfig(text)));
    // A reload without options writes migrateSingboxConfig's output alone, with the secret current
    // after the reload.
    EXPECT_EQ(readAll(configFile()).toStdString(), migrateSingboxConfig(text, {facade.controlSecret().toStdString()}));
}

// Without a secret any program of the machine, and any web page the user opens, could read the hosts the
// user visits and point the core at another node.
TEST_F(DesktopVpnEngineTest, EveryStartGivesTheControlApiANewSecretThatOnlyTheConfigurationHolds) {
    make(seams());
    VpnEngine facade(std::move(engine));
    QStringList secrets;
    // Two starts with the same text; each must bring its own secret.
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(QCoro::waitFor(facade.start(config())));
        const json core = json::parse(readAll(configFile()).toStdString());
        const json& api = core["experimental"]["clash_api"];
        const QString secret = facade.controlSecret();
        // Exactly 64 lowercase hex digits, the hex form of 32 bytes.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(secret).hasMatch()) << secret.toStdString();
        EXPECT_EQ(api.value("secret", ""), secret.toStdString());
        // The only origin the API accepts is plain http on the build's control address.
        EXPECT_EQ(api["access_control_allow_origin"], json::array({std::string("http://") + build::controlApi}));
        secrets << secret;
    }
    EXPECT_NE(secrets[0], secrets[1]);
    // The stop comes first so the core has ended and its log is complete before it is searched for
    // the last secret.
    QCoro::waitFor(facade.stop());
    EXPECT_FALSE(readAll(logFile()).contains(secrets[1].toLatin1()));
}

TEST_F(DesktopVpnEngineTest, ReportsHowTheCoreEnded) {
    struct Case {
        const char* name;
        json directives;
        std::vector<VpnStage> stages;
        std::optional<QString> error;
    };
    using S = VpnStage;
    // A structured stderr entry of level fatal; other entries are plain strings, objects with
    // line, raw text with no line break, or afterMs delays.
    const auto fatal = [](const char* message) { return json{{"level", "fatal"}, {"message", message}}; };
    // Read together: exit code 0 before 900 ms goes straight to disconnected, after it through
    // connected; a nonzero code with nothing captured reports the code; tun permission failures
    // map to the no-rights text; a later captured error or fatal line replaces an earlier one; a
    // panic line is taken; error lines on stdout are not; a final line without a break still
    // counts.
    const std::vector<Case> cases{
        {"code 0 within 900 ms: never connected", json::parse(R"({"exit": {"afterMs": 100, "code": 0}})"),
         {S::connecting, S::disconnected}, std::nullopt},
        {"code 0 after the alive wait", json::parse(R"({"exit": {"afterMs": 2000, "code": 0}})"),
         {S::connecting, S::connected, S::disconnected}, std::nullopt},
        {"code 2 without a captured line", json::parse(R"({"exit": {"afterMs": 100, "code": 2}})"),
         {S::connecting, S::error}, QStringLiteral("sing-box завершился с кодом 2")},
        {"no rights to create the tunnel",
         json{{"stderr", {fatal("start service: start inbound/tun[tun-in]: configure tun interface: operation not "
                                "permitted")}},
              {"exit", {{"afterMs", 100}, {"code", 1}}}},
         {S::connecting, S::error}, noRightsText},
        {"tun device not readable",
         json{{"stderr", {"FATAL[0000] start service: open /dev/net/tun: permission denied"}},
              {"exit", {{"afterMs", 100}, {"code", 1}}}},
         {S::connecting, S::error}, noRightsText},
        {"tun configuration failed",
         json{{"stderr", {"ERROR[0001] configure tun interface: device busy"}},
              {"exit", {{"afterMs", 2000}, {"code", 1}}}},
         {S::connecting, S::connected, S::error}, QStringLiteral("Не удалось настроить интерфейс VPN-туннеля: device busy")},
        {"the later captured line wins",
         json{{"stderr", {json{{"level", "error"}, {"message", "dns: exchange failed"}},
                          json{{"afterMs", 50}, {"level", "fatal"}, {"message", "start service: boom"}},
                          json{{"afterMs", 60}, {"line", "closing"}}}},
              {"exit", {{"afterMs", 150}, {"code", 1}}}},
         {S::connecting, S::error}, QStringLiteral("FATAL[0000] start service: boom")},
        {"panic", json{{"stderr", {"panic: invalid deprecated note: x", "goroutine 1 [running]:"}},
                       {"exit", {{"afterMs", 100}, {"code", 2}}}},
         {S::connecting, S::error}, QStringLiteral("panic: invalid deprecated note: x")},
        {"ERROR on standard output is only logged",
         json{{"stdout", {"ERROR[0000] router: x"}}, {"exit", {{"afterMs", 100}, {"code", 3}}}},
         {S::connecting, S::error}, QStringLiteral("sing-box завершился с кодом 3")},
        {"a last error line without a line break",
         json{{"stderr", {json{{"raw", "FATAL[0000] cut short"}}}}, {"exit", {{"afterMs", 100}, {"code", 1}}}},
         {S::connecting, S::error}, QStringLiteral("FATAL[0000] cut short")},
    };
    // One engine serves every case; each start begins from a cleared log.
    make(seams());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.all.clear();
        // waitFor returns after the start itself; exit statuses come later, hence the count wait.
        QCoro::waitFor(engine->start(config(c.directives)));
        ASSERT_TRUE(log.waitForCount(c.stages.size()));
        QTest::qWait(100);  // nothing follows
        EXPECT_EQ(log.stages(), c.stages);
        EXPECT_EQ(log.last().error(), c.error);
        // Each case's core must be gone before the next case starts, so no case sees another's
        // process.
        ASSERT_TRUE(QTest::qWaitFor([] { return strayFakeCores().empty(); }, 3000));
    }
}

TEST_F(DesktopVpnEngineTest, MalformedConfigIsRefusedByTheCoreWithItsFatalLine) {
    make(seams());
    // An unterminated array: the core rejects the written file with its own fatal line, which
    // names the config path.
    QCoro::waitFor(engine->start("{\"outbounds\": ["));
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.last().stage(), VpnStage::error);
    EXPECT_TRUE(log.last().error()->startsWith(QStringLiteral("FATAL[0000] decode config at ") + configFile() +
                                               QStringLiteral(": ")))
        << log.last().error()->toStdString();
}

TEST_F(DesktopVpnEngineTest, CoreKilledFromOutsideReportsTheNegatedSignal) {
    make(seams());
    QCoro::waitFor(engine->start(config()));
    ::kill(onlyCore(), SIGKILL);
    // connecting, connected, then the error for the killed core.
    ASSERT_TRUE(log.waitForCount(3));
    EXPECT_EQ(log.last().stage(), VpnStage::error);
    // The code is minus the signal number: SIGKILL is 9, so -9.
    EXPECT_EQ(log.last().error(), QStringLiteral("sing-box завершился с кодом -9"));
    // The location stays in the error status.
    EXPECT_EQ(log.last().location(), QStringLiteral("Авто"));
}

// A core that dies by a signal (killed from outside, or by us after its close limit) skips its own clean-up
// and leaves its routing rules: they are taken away at once, and the next start waits until they are, so
// that the clean-up never takes the new core's.
TEST_F(DesktopVpnEngineTest, AKilledCoresRulesAreClearedBeforeTheNextCoreStarts) {
    test::VirtualTime time;
    int clears = 0;
    bool clearing = false;
    DesktopVpnEngineSeams s = seams(&time);
    // Counts calls and stays in the clearing state for 500 virtual ms, so the test can see whether
    // a core starts meanwhile.
    s.clearCoreLeftovers = [&]() -> QCoro::Task<> {
        ++clears;
        clearing = true;
        co_await time.sleep(500ms);
        clearing = false;
    };
    make(std::move(s));
    auto starting = engine->start(config());
    // Waits until the core runs and the alive wait is the only pending timer; 900 ms then connects
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().size() == 1 && time.pendingTimers() == 1; }, 5000));
    time.advance(900ms);
    const int first = onlyCore();

    ::kill(first, SIGKILL);
    // The kill makes the engine clear the core's leftovers exactly once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clears == 1; }, 5000));
    EXPECT_EQ(log.last().error(), QStringLiteral("sing-box завершился с кодом -9"));
    const QString envFile = path(QStringLiteral("env.txt"));  // written once the core takes its signals itself
    // This start is asked for while clearing still sleeps on the virtual clock.
    auto restarting = engine->start(config(json{{"envFile", envFile.toStdString()}}));
    // 300 real ms with the clock held: clearing cannot end, so no core may appear.
    QTest::qWait(300);
    EXPECT_TRUE(strayFakeCores().empty()) << "a core started while the last one's rules were being cleared";
    // Ends clearing's sleep; only now may the new core start, seen through its process and its
    // environment dump.
    time.advance(500ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().size() == 1 && QFile::exists(envFile); }, 5000));
    EXPECT_FALSE(clearing);

    // A core that ends in order cleared its own rules: nothing to do.
    auto stopping = engine->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().empty(); }, 5000));
    QTest::qWait(100);
    // An ordered stop adds no clearing, so the count stays one.
    EXPECT_EQ(clears, 1);
}

// With the kill switch the tunnel has a fixed name, and the kernel keeps a closed TUN's name for seconds
// after its core ended: a new core started before it is free fails ("device or resource busy").
TEST_F(DesktopVpnEngineTest, ACoreWhoseTunnelHasANameStartsOnlyOnceTheNameIsFree) {
    test::VirtualTime time;
    QStringList asked;
    // Stands for the kernel still holding the tunnel's name; the engine keeps asking
    // interfacePresent until it answers false.
    bool lingering = true;
    DesktopVpnEngineSeams s = seams(&time);
    s.interfacePresent = [&](const QString& name) {
        asked << name;
        return lingering;
    };
    make(std::move(s));
    auto starting = engine->start(config(), CoreOptions{.killSwitch = true});
    QTest::qWait(300);
    // Two virtual seconds of asking while the name is held, and still no core.
    time.advance(2000ms);
    QTest::qWait(100);
    EXPECT_TRUE(strayFakeCores().empty()) << "a core started while its tunnel's name was taken";
    // The first name asked is the kill switch's fixed tunnel name.
    EXPECT_EQ(asked.first(), QStringLiteral("veltvpn0"));
    lingering = false;
    // Once the name is free, a 50 ms step lets the next check see it and start the core.
    time.advance(50ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().size() == 1; }, 5000));

    // A tunnel whose name the core picks itself waits for nothing.
    auto stopping = engine->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().empty(); }, 5000));
    asked.clear();
    lingering = true;
    // Without the kill switch interfacePresent is never asked, even with lingering set.
    auto plain = engine->start(config());
    ASSERT_TRUE(QTest::qWaitFor([&] { return strayFakeCores().size() == 1; }, 5000));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(DesktopVpnEngineTest, LogHoldsEveryLineVerbatimAndStartsEmptyAtEachStart) {
    make(seams());
    // The raw stdout entry ends lines with a lone CR, CRLF and LF; the hex entry is bytes that are
    // not valid UTF-8.
    const json first = json::parse(R"({
      "stdout": [{"raw": "out one\rout two\r\nout three\n"}],
      "stderr": [{"afterMs": 100, "line": "ERROR[0000] err line"}, {"afterMs": 150, "hex": "c3a9ff0a"}],
      "exit": {"afterMs": 300, "code": 1}
    })");
    QCoro::waitFor(engine->start(config(first)));
    ASSERT_TRUE(log.waitForCount(2));
    // Every kind of break becomes one LF, the bytes stay as they were, and stdout and stderr lines
    // sit in arrival order.
    EXPECT_EQ(readAll(logFile()), QByteArray("out one\nout two\nout three\nERROR[0000] err line\n\xc3\xa9\xff\n"));
    // The stderr ERROR line becomes the reported error; the line of bytes after it does not
    // replace it.
    EXPECT_EQ(log.last().error(), QStringLiteral("ERROR[0000] err line"));

    log.all.clear();
    // The second start truncates the log, so only its one line remains.
    QCoro::waitFor(engine->start(config(json::parse(R"({"stderr": ["second run"], "exit": {"afterMs": 100, "code": 0}})"))));
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(readAll(logFile()), QByteArray("second run\n"));
}

TEST_F(DesktopVpnEngineTest, StopEmitsTheInitialStatusAndNothingForTheStoppedCore) {
    make(seams());
    QCoro::waitFor(engine->start(config()));
    log.all.clear();
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(engine->stop());
    EXPECT_LT(clock.elapsed(), 2500);  // the core honours SIGTERM
    QTest::qWait(200);
    // Only the initial status: the stopped core's own exit adds neither disconnected nor error.
    ASSERT_EQ(log.stages(), std::vector<VpnStage>{VpnStage::disconnected});
    // The initial status has neither location nor error.
    EXPECT_FALSE(log.last().location());
    EXPECT_FALSE(log.last().error());
    EXPECT_TRUE(strayFakeCores().empty());
}

TEST_F(DesktopVpnEngineTest, StopSendsSigkillExactlyWhenTheCoresOwnCloseLimitHasPassed) {
    test::VirtualTime time;
    make(seams(&time));
    const QString envFile = path(QStringLiteral("env.txt"));  // written once the core takes its signals itself
    // ignoreSigterm makes the fake core survive SIGTERM, so only the SIGKILL at coreCloseLimit can
    // end it.
    auto starting = engine->start(config(json{{"ignoreSigterm", true}, {"envFile", envFile.toStdString()}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(envFile) && time.pendingTimers() == 1; }, 5000));
    time.advance(900ms);
    ASSERT_EQ(log.stages().back(), VpnStage::connected);

    auto stopping = engine->stop();
    // One ms short of the limit the core still runs and the stop has emitted nothing yet.
    time.advance(DesktopVpnEngine::coreCloseLimit - 1ms);
    QTest::qWait(300);
    EXPECT_EQ(strayFakeCores().size(), 1u);
    EXPECT_EQ(log.stages().back(), VpnStage::connected);
    // The last millisecond reaches the limit: SIGKILL follows, then disconnected.
    time.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.stages().back() == VpnStage::disconnected; }, 3000));
    EXPECT_TRUE(strayFakeCores().empty());
}

// A start while a stop still waits for a stubborn core: the start waits too (never two cores), and the
// overtaken stop reports nothing after the start has spoken.
TEST_F(DesktopVpnEngineTest, AStartWaitsForTheCoreAStopIsEndingAndTheOvertakenStopSaysNothing) {
    test::VirtualTime time;
    make(seams(&time));
    const QString envFile = path(QStringLiteral("env.txt"));
    auto starting = engine->start(config(json{{"ignoreSigterm", true}, {"envFile", envFile.toStdString()}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(envFile) && time.pendingTimers() == 1; }, 5000));
    time.advance(900ms);
    ASSERT_EQ(log.stages().back(), VpnStage::connected);
    const int first = onlyCore();
    log.all.clear();

    // Stop and start are issued back to back, neither awaited.
    auto stopping = engine->stop();
    auto restarting = engine->start(config());
    time.advance(DesktopVpnEngine::coreCloseLimit - 1ms);
    QTest::qWait(300);
    // Until the limit the first core is the only one: the start has launched nothing.
    EXPECT_EQ(strayFakeCores(), std::vector<int>{first});
    time.advance(1ms);  // the stubborn core is killed; only now does the new one start
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto cores = strayFakeCores();
            // A new pid and the alive wait pending mean the second start has launched its core.
            return cores.size() == 1 && cores.front() != first && time.pendingTimers() == 1;
        },
        5000));
    time.advance(900ms);
    QTest::qWait(100);
    // The stop has finished, yet the cleared log holds only the new start's two statuses.
    EXPECT_TRUE(stopping.isReady());
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::connected}));
}

TEST_F(DesktopVpnEngineTest, NothingIsEmittedAfterDispose) {
    // Dispose in two moments: once connected, and while the 900 ms alive wait is still pending.
    for (const bool waitForConnected : {true, false}) {
        SCOPED_TRACE(waitForConnected ? "after connected" : "during the alive wait");
        make(seams());
        auto starting = engine->start(config());
        if (waitForConnected) ASSERT_TRUE(log.waitForCount(2));
        else ASSERT_TRUE(QTest::qWaitFor([] { return strayFakeCores().size() == 1; }, 5000));
        const std::size_t before = log.all.size();
        // Dispose kills the core, as the wait below sees, and must silence both the pending alive
        // wait and the exit report.
        engine->dispose();
        ASSERT_TRUE(QTest::qWaitFor([] { return strayFakeCores().empty(); }, 3000));
        QTest::qWait(1000);  // the alive wait and the killed core's exit both pass
        EXPECT_EQ(log.all.size(), before);
        engine.reset();
    }
}

TEST_F(DesktopVpnEngineTest, ReloadEmitsDisconnectedConnectingConnected) {
    // The engine goes straight into the facade; the fixture's pointer stays null.
    VpnEngine facade(std::make_unique<DesktopVpnEngine>(seams()));
    log.attach(facade.statusStream());
    QCoro::waitFor(facade.start(config()));
    const int first = onlyCore();
    log.all.clear();
    // A reload emits disconnected for the old core, then the normal start sequence for a new one
    // with another pid.
    QCoro::waitFor(facade.reloadConfig(config()));
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::disconnected, VpnStage::connecting, VpnStage::connected}));
    EXPECT_NE(onlyCore(), first);
}

// A core an earlier run left on this configuration is killed before the start, whatever its executable.
// Nothing else that names the file is touched: a viewer of it, a command that merely names it, a core
// of another configuration.
TEST_F(DesktopVpnEngineTest, StaleCoreOfAnEarlierRunIsKilledAndNothingElse) {
    // A second configuration in a directory whose name holds spaces and parentheses, matched only
    // if the path is compared whole.
    const QString other = dir() + QStringLiteral("/other copy (1)/veltvpn_singbox.json");
    for (const QString& file : {configFile(), other}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile config(file);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // this-> is needed because the local QFile named config hides the member function.
        config.write(QByteArray::fromStdString(this->config()));
    }
    struct Process {
        QString program;
        QStringList arguments;
        bool stale;
    };
    // Only the first is stale: the fake core run on this engine's config. The rest are a reader of
    // the file, a shell naming the path, a shell whose arguments contain run -c and the path, and
    // a core of the other configuration.
    const Process processes[] = {
        {fakeCorePath(), {"run", "-c", configFile()}, true},
        {QStringLiteral("/usr/bin/tail"), {"-f", configFile()}, false},
        {QStringLiteral("/bin/sh"), {"-c", "sleep 30; true", "editor", configFile()}, false},
        {QStringLiteral("/bin/sh"), {"-c", "sleep 30; true", "sh", "run", "-c", configFile(), "--"}, false},
        {fakeCorePath(), {"run", "-c", other}, false},
    };
    std::vector<std::unique_ptr<QProcess>> running;
    for (const Process& p : processes) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(p.program, p.arguments);
        ASSERT_TRUE(running.back()->waitForStarted(3000)) << p.program.toStdString();
    }

    make(seams());
    // The start must end the stale core and still connect its own.
    QCoro::waitFor(engine->start(config()));
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::connected}));
    for (std::size_t i = 0; i < running.size(); ++i) {
        SCOPED_TRACE(processes[i].arguments.join(' ').toStdString());
        QProcess& process = *running[i];
        if (processes[i].stale) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 3000));
            // QProcess reports a death by signal as CrashExit with the signal number as exit code.
            EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(process.exitCode(), SIGKILL);
        } else {
            EXPECT_EQ(process.state(), QProcess::Running);
            // Each untouched process is ended here so none outlives the test.
            process.kill();
            process.waitForFinished(3000);
        }
    }
}

TEST_F(DesktopVpnEngineTest, StartEndsThisEnginesRunningCoreFirstWithoutAPassingError) {
    make(seams());
    QCoro::waitFor(engine->start(config()));
    const int first = onlyCore();
    log.all.clear();
    // A second start with no stop between: the old core is ended without a disconnected or error
    // status.
    QCoro::waitFor(engine->start(config()));
    QTest::qWait(200);
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::connected}));
    EXPECT_NE(onlyCore(), first);
}

TEST_F(DesktopVpnEngineTest, MissingCoreIsReported) {
    auto s = seams();
    // No binary: the start reports an error and writes no config file.
    s.resolveBinary = [] { return std::optional<QString>(); };
    make(std::move(s));
    QCoro::waitFor(engine->start(config()));
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::error}));
    EXPECT_EQ(log.last().error(),
              QStringLiteral("sing-box бинарь не найден (assets/bin/<platform>/). См. NEEDED_FROM_OWNER.md"));
    EXPECT_FALSE(QFile::exists(configFile()));
}

TEST_F(DesktopVpnEngineTest, InstallerDecidesWhatRuns) {
    struct Case {
        const char* name;
        std::optional<QString> privilegeError;
        CoreInstallResult result;
        std::vector<VpnStage> stages;
        std::optional<QString> error;
        QStringList calls;
    };
    // A shipped path that does not exist, so a case can only connect by running the path the
    // installer returned.
    const QString shipped = QStringLiteral("/nonexistent/app/sing-box");
    const QString cancelled =
        QStringLiteral("Запрос прав отменён. Без пароля администратора VPN-туннель на Mac создать нельзя.");
    // The privilege error stops before the install; an install error is reported as given; an
    // installed path is what runs.
    const std::vector<Case> cases{
        {"privilege refused", QStringLiteral("no privilege"), {}, {VpnStage::connecting, VpnStage::error},
         QStringLiteral("no privilege"), {QStringLiteral("ensurePrivilege ") + shipped}},
        {"install cancelled", std::nullopt, CoreInstallResult{cancelled, std::nullopt},
         {VpnStage::connecting, VpnStage::error}, cancelled,
         {QStringLiteral("ensurePrivilege ") + shipped, QStringLiteral("ensureInstalled ") + shipped}},
        {"the installed core runs, never the shipped one", std::nullopt, CoreInstallResult{std::nullopt, fakeCorePath()},
         {VpnStage::connecting, VpnStage::connected}, std::nullopt,
         {QStringLiteral("ensurePrivilege ") + shipped, QStringLiteral("ensureInstalled ") + shipped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine over the shipped core whose installer answers as the case says.
        const auto engineWithInstaller = [&] {
            auto installer = std::make_shared<FakeInstaller>();
            installer->privilegeError = c.privilegeError;
            installer->result = c.result;
            auto s = seams();
            s.privilegedInstall = true;
            s.installer = installer;
            s.resolveBinary = [shipped] { return std::optional<QString>(shipped); };
            log.all.clear();
            make(std::move(s));
            return installer;
        };
        const auto installer = engineWithInstaller();
        QCoro::waitFor(engine->start(config()));
        EXPECT_EQ(log.stages(), c.stages);
        EXPECT_EQ(log.last().error(), c.error);
        EXPECT_EQ(installer->calls, c.calls);
        // The first engine is disposed and its cores awaited before the second half builds a fresh
        // one.
        engine->dispose();
        ASSERT_TRUE(QTest::qWaitFor([] { return strayFakeCores().empty(); }, 3000));

        // The install step alone (before the kill switch's first block) answers the same error, asks the
        // installer the same, and starts and says nothing.
        const auto alone = engineWithInstaller();
        // install returns the same optional error the start reported, nullopt on success.
        EXPECT_EQ(QCoro::waitFor(engine->install()), c.error);
        EXPECT_EQ(alone->calls, c.calls);
        // install emits no status and starts no core.
        EXPECT_TRUE(log.all.empty());
        EXPECT_TRUE(strayFakeCores().empty());
        engine->dispose();
    }
}

TEST_F(DesktopVpnEngineTest, CoreThatCannotStartIsReportedAtOnce) {
    // A text file at the binary path cannot be executed, so the launch itself fails, reported
    // within 3 s rather than after an alive wait.
    const QString notAProgram = path(QStringLiteral("sing-box"));
    QFile file(notAProgram);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program");
    file.close();
    auto s = seams();
    s.resolveBinary = [notAProgram] { return std::optional<QString>(notAProgram); };
    make(std::move(s));
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(engine->start(config()));
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::error}));
    EXPECT_TRUE(log.last().error()->startsWith(QStringLiteral("Не удалось запустить sing-box: ")))
        << log.last().error()->toStdString();
}

TEST_F(DesktopVpnEngineTest, StopDuringTheInstallAbandonsTheStart) {
    test::VirtualTime time;
    auto installer = std::make_shared<FakeInstaller>();
    installer->delay = &time;
    installer->result = CoreInstallResult{std::nullopt, fakeCorePath()};
    auto s = seams(&time);
    s.privilegedInstall = true;
    s.installer = installer;
    make(std::move(s));
    // The start now waits in the installer's one virtual second.
    auto starting = engine->start(config());
    // The stop completes while the privilege call is still pending.
    QCoro::waitFor(engine->stop());
    // Releases the installer; the abandoned start must neither call ensureInstalled nor launch a
    // core.
    time.advance(1000ms);
    QTest::qWait(500);
    EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::disconnected}));
    // Only ensurePrivilege was called.
    EXPECT_EQ(installer->calls.size(), 1);
    EXPECT_TRUE(strayFakeCores().empty());
}

TEST_F(DesktopVpnEngineTest, PlantedLinkInPlaceOfTheConfigIsRefused) {
    ASSERT_TRUE(QDir().mkpath(tmp()));
    const QString victim = path(QStringLiteral("victim"));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    // The config path is a symbolic link to another file holding "keep".
    ASSERT_TRUE(QFile::link(victim, configFile()));
    make(seams());
    // test::finish runs the start to completion and lets its exception through; the start throws
    // instead of writing through the link.
    EXPECT_THROW(test::finish(engine->start(config())), std::runtime_error);
    // The linked file keeps its content and no core runs.
    EXPECT_EQ(readAll(victim), QByteArray("keep"));
    EXPECT_TRUE(strayFakeCores().empty());
}

TEST_F(DesktopVpnEngineTest, ApplicationSigtermEndsTheCoreAndQuits) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    make(seams());
    QCoro::waitFor(engine->start(config()));
    log.all.clear();
    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
    EXPECT_TRUE(strayFakeCores().empty());
    EXPECT_TRUE(log.all.empty());

    engine->dispose();
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    // After dispose the handler is the one in place before the engine existed.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// The engine as the graph builds it: shipped core from the working directory, files in the private
// runtime directory, and the core ended when the graph goes.
TEST_F(DesktopVpnEngineTest, GraphBuildsTheEngineWithItsDefaultsAndDisposesIt) {
    if (build::privilegedInstall) GTEST_SKIP() << "this build installs the core first";
    const QString runtime = dir() + QStringLiteral("/runtime");
    const QString work = dir() + QStringLiteral("/work");
    // The shipped core is looked for under assets/bin/linux in the working directory, here a link
    // to the fake core.
    ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(work + QStringLiteral("/assets/bin/linux")));
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::link(fakeCorePath(), work + QStringLiteral("/assets/bin/linux/sing-box")));
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QString savedDir = QDir::currentPath();
    // Environment and working directory are redirected for the graph's defaults and restored at
    // the end.
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QDir::setCurrent(work);

    PlatformRegistry platform;
    {
        AppGraph graph(platform);
        VpnEngine& engine = graph.read(vpnEngineProvider);
        // Reading the provider twice gives the same engine object.
        EXPECT_EQ(&engine, &graph.read(vpnEngineProvider));
        log.attach(engine.statusStream());
        QCoro::waitFor(engine.start(config()));
        EXPECT_EQ(log.stages(), (std::vector<VpnStage>{VpnStage::connecting, VpnStage::connected}));
        // The graph's engine writes its config into a veltvpn directory under the runtime
        // directory.
        EXPECT_TRUE(QFile::exists(runtime + QStringLiteral("/veltvpn/veltvpn_singbox.json")));
        EXPECT_EQ(strayFakeCores().size(), 1u);
    }
    // Once the graph's scope has ended, its engine's core is ended too.
    EXPECT_TRUE(QTest::qWaitFor([] { return strayFakeCores().empty(); }, 3000));

    QDir::setCurrent(savedDir);
    // An empty saved value counts as unset, so the variable is removed rather than set empty.
    if (savedRuntime.isEmpty()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

}  // namespace
