// The fake core's command line, output, exit codes and signals, as the client meets them.

#include "fake_core/fake_core_harness.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace veltvpn::test;
using json = nlohmann::ordered_json;

namespace {

class FakeCoreProcessTest : public FakeCoreTest {
protected:
    // Truncate lets each case of a loop overwrite the previous config, and the file is closed when
    // out goes out of scope.
    QString writeConfig(const QByteArray& text) {
        const QString file = path(QStringLiteral("config.json"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
        return file;
    }

    void start(const QByteArray& configText, const QStringList& extraEnv = {}) {
        const QString file = writeConfig(configText);
        auto env = QProcessEnvironment::systemEnvironment();
        // Each extra entry is NAME=value split at the first '=', and section from field 1 onward
        // keeps any later '=' inside the value.
        for (const auto& pair : extraEnv) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        core.setProcessEnvironment(env);
        core.setReadChannel(QProcess::StandardError);
        core.start(fakeCorePath(), {QStringLiteral("run"), QStringLiteral("-c"), file});
        ASSERT_TRUE(core.waitForStarted(5000));
    }

    void start(const json& config, const QStringList& extraEnv = {}) {
        start(QByteArray::fromStdString(config.dump()), extraEnv);
    }

    // Waits for the exit and answers (exit status, code, stderr).
    void finish(int ms = 5000) {
        // Both streams are read only after the exit, so the tests compare whole outputs.
        ASSERT_TRUE(core.waitForFinished(ms));
        err = core.readAllStandardError();
        out = core.readAllStandardOutput();
    }

    void TearDown() override {
        // Kills a core that is still running, so a failed test or an interrupted loop leaves no
        // process behind.
        if (core.state() != QProcess::NotRunning) {
            core.kill();
            core.waitForFinished(3000);
        }
        FakeCoreTest::TearDown();
    }

    QProcess core;
    QByteArray err, out;
};

TEST_F(FakeCoreProcessTest, RefusesMalformedConfigsWithOneFatalLineAndCodeOne) {
    struct Case {
        const char* name;
        QByteArray text;
        QByteArray expected;  // a piece of the FATAL line
    };
    // Each expected text is only a piece of the single fatal line; the syntax case, for example,
    // must name row 2, column 11 of the broken text.
    const std::vector<Case> cases{
        {"syntax", "{\n  \"log\": {,\n}", ": row 2, column 11\n"},
        {"truncated", "{\"log\": {", "unexpected end of JSON input"},
        {"array", "[1, 2]", "cannot unmarshal array"},
        {"unknown outbound", R"({"outbounds":[{"type":"warp","tag":"x"}]})", "unknown outbound type: warp"},
        {"default not a member",
         R"({"outbounds":[{"type":"selector","tag":"s","outbounds":["a"],"default":"b"},{"type":"direct","tag":"a"}]})",
         "start service: start outbound/selector[s]: default outbound not found: b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same QProcess is reused for every case, and the finish of the case before has
        // already waited for its exit.
        start(c.text);
        finish();
        EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(core.exitCode(), 1);
        EXPECT_TRUE(err.startsWith("\x1b[31mFATAL\x1b[0m[0000] ")) << err.toStdString();
        // Exactly one newline means no other log line came before or after the fatal one.
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.contains(c.expected)) << err.toStdString();
        EXPECT_TRUE(out.isEmpty());
    }
}

// A schedule the fake cannot follow is refused at start rather than read as no traffic.
TEST_F(FakeCoreProcessTest, RefusesATrafficScheduleItCannotFollow) {
    struct Case {
        const char* name;
        json traffic;
        QByteArray expected;
    };
    const std::vector<Case> cases{
        {"not a list", json{{"seconds", 1}}, "fake_core: traffic is a list"},
        {"an entry not an object", json::array({5}), "fake_core: a traffic entry is an object"},
        {"a misspelt member", json::array({{{"seconds", 1}, {"dwn", 5}}}), "fake_core: unknown traffic member dwn"},
        {"a rate not an integer", json::array({{{"seconds", 1}, {"down", "5k"}}}), "fake_core: down must be an integer"},
        {"a negative rate", json::array({{{"seconds", 1}, {"up", -5}}}), "fake_core: traffic figures are not negative"},
        {"negative seconds", json::array({{{"seconds", -1}, {"up", 5}}}), "fake_core: traffic figures are not negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fakeCoreConfig places the list under traffic. Negative seconds and a negative rate share
        // one message.
        start(fakeCoreConfig(json{{"traffic", c.traffic}}));
        finish();
        EXPECT_EQ(core.exitCode(), 1);
        // Matched together with the tail of the level prefix, so the message must follow it
        // directly and end the line.
        EXPECT_TRUE(err.contains("FATAL\x1b[0m[0000] " + c.expected + "\n")) << err.toStdString();
    }
}

TEST_F(FakeCoreProcessTest, MissingConfigFileIsReportedLikeTheCore) {
    const QString missing = path(QStringLiteral("absent.json"));
    core.setReadChannel(QProcess::StandardError);
    core.start(fakeCorePath(), {QStringLiteral("run"), QStringLiteral("-c"), missing});
    finish();
    EXPECT_EQ(core.exitCode(), 1);
    // The missing path appears twice in the message, both times exactly as it was given to -c.
    EXPECT_EQ(QString::fromUtf8(err), QStringLiteral("\x1b[31mFATAL\x1b[0m[0000] read config at %1: open %1: no such "
                                                     "file or directory\n")
                                          .arg(missing));
}

TEST_F(FakeCoreProcessTest, ImpendingDeprecationIsFatalUnlessItsVariableAllowsIt) {
    json config = fakeCoreConfig();
    // This legacy address field on the first inbound is what triggers the deprecation.
    config["inbounds"][0]["inet4_address"] = "172.19.0.1/30";
    start(config);
    finish();
    EXPECT_EQ(core.exitCode(), 1);
    EXPECT_TRUE(err.contains("\x1b[31mERROR\x1b[0m[0000] legacy tun address fields is deprecated")) << err.toStdString();
    EXPECT_TRUE(err.contains("FATAL\x1b[0m[0000] to continuing using this feature, set "
                             "ENABLE_DEPRECATED_TUN_ADDRESS_X=true\n"));

    // With the variable set, the same config keeps running past 300 ms, and its error becomes a
    // warning.
    start(config, {QStringLiteral("ENABLE_DEPRECATED_TUN_ADDRESS_X=true")});
    EXPECT_FALSE(core.waitForFinished(300));
    EXPECT_TRUE(core.readAllStandardError().contains("\x1b[33mWARN\x1b[0m[0000] legacy tun address fields"));
}

TEST_F(FakeCoreProcessTest, StartsWithInfoLinesAndEndsWithCodeZeroOnSigtermAndSigint) {
    // Each signal gets a fresh core and goes through the same steps in turn.
    for (int signal : {SIGTERM, SIGINT}) {
        start(fakeCoreConfig());
        ASSERT_TRUE(core.waitForReadyRead(3000));
        // Waiting for the started line means the signal arrives only after start-up has logged its
        // end.
        ASSERT_TRUE(QTest::qWaitFor([&] { return core.peek(4096).contains("sing-box started"); }, 3000));
        ::kill(static_cast<pid_t>(core.processId()), signal);
        finish();
        EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(core.exitCode(), 0);
        // The first line of stderr must be the tun inbound's start message, and the started line
        // must follow later.
        EXPECT_TRUE(err.startsWith("\x1b[36mINFO\x1b[0m[0000] inbound/tun[tun-in]: started at tun0\n")) << err.toStdString();
        EXPECT_TRUE(err.contains("INFO\x1b[0m[0000] sing-box started ("));
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST_F(FakeCoreProcessTest, WarnLevelKeepsStartupQuiet) {
    // The exit directive ends the core by itself after 100 ms with code 0, so no signal is needed.
    json config = fakeCoreConfig(json{{"exit", {{"afterMs", 100}, {"code", 0}}}});
    // At warn level the start-up info lines are left out, and stderr must stay empty.
    config["log"]["level"] = "warn";
    start(config);
    finish();
    EXPECT_EQ(core.exitCode(), 0);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST_F(FakeCoreProcessTest, PlaysScriptedOutputThenExitsWithTheGivenCode) {
    // Stderr entries play in order: a plain string is written as given, a level entry gets that
    // level's prefix, and a hex entry writes raw bytes. Stdout's raw text keeps its carriage
    // returns and gets no added newline.
    const json directives = json::parse(R"({
      "stderr": ["plain line", {"afterMs": 150, "level": "error", "message": "router: oops"}, {"afterMs": 200, "hex": "ff0d0a"}],
      "stdout": [{"afterMs": 100, "raw": "a\rb\r\nc"}],
      "exit": {"afterMs": 300, "code": 2}
    })");
    json config = fakeCoreConfig(directives);
    // warn level keeps the start-up info lines out, so stderr holds nothing but the scripted
    // output.
    config["log"]["level"] = "warn";
    start(config);
    finish();
    EXPECT_EQ(core.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(core.exitCode(), 2);
    EXPECT_EQ(err, QByteArray("plain line\n\x1b[31mERROR\x1b[0m[0000] router: oops\n\xff\r\n"));
    EXPECT_EQ(out, QByteArray("a\rb\r\nc"));
}

TEST_F(FakeCoreProcessTest, CrashDirectiveDiesBySignal) {
    // The directive makes the core raise SIGSEGV on itself 50 ms after start.
    start(fakeCoreConfig(json{{"crash", {{"afterMs", 50}, {"signal", SIGSEGV}}}}));
    finish();
    EXPECT_EQ(core.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(core.exitCode(), SIGSEGV);  // Qt reports the signal number of a crash
}

TEST_F(FakeCoreProcessTest, IgnoringSigtermLeavesOnlySigkill) {
    start(fakeCoreConfig(json{{"ignoreSigterm", true}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return core.peek(4096).contains("sing-box started"); }, 3000));
    // terminate sends SIGTERM, which this core ignores, so 500 ms pass without an exit.
    core.terminate();
    EXPECT_FALSE(core.waitForFinished(500));
    core.kill();
    finish();
    EXPECT_EQ(core.exitStatus(), QProcess::CrashExit);
    // A kill is reported as a crash whose exit code is the signal number.
    EXPECT_EQ(core.exitCode(), SIGKILL);
}

TEST_F(FakeCoreProcessTest, WritesItsEnvironmentWhenAsked) {
    const QString envFile = path(QStringLiteral("env.txt"));
    // envFile asks the core to write its environment there, and the extra variable shows whether
    // the harness's settings reach the child.
    start(fakeCoreConfig(json{{"envFile", envFile.toStdString()}}), {QStringLiteral("ENABLE_DEPRECATED_GEOIP=true")});
    // Polls because the file appears only some time after the process starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(envFile); }, 3000));
    QFile file(envFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The environment file holds one NAME=value per line.
    EXPECT_TRUE(file.readAll().split('\n').contains("ENABLE_DEPRECATED_GEOIP=true"));
}

TEST_F(FakeCoreProcessTest, TakenControlAddressIsFatal) {
    QTcpServer holder;
    // Holding a port on localhost makes the core's bind to the same address fail.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("127.0.0.1:%1").arg(holder.serverPort());
    start(fakeCoreConfig(json::object(), address));
    finish();
    EXPECT_EQ(core.exitCode(), 1);
    // The message repeats the address exactly as passed, so the whole fatal line can be matched.
    EXPECT_TRUE(err.contains("FATAL\x1b[0m[0000] start service: finish-start clash server: external controller "
                             "listen error: listen tcp " +
                             address.toUtf8() + ": bind: address already in use\n"))
        << err.toStdString();
}

}  // namespace
