// The helper's clean-up after a killed core, against a real kernel in a network namespace made here: the
// rules at the core's priorities go, in both families, and nothing else does.

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// exitCode stays -1 on a timeout or an abnormal exit.
struct Ran {
    int exitCode = -1;
    QString output;
};

// Merged channels put stderr into output, so failure messages reach the assertions. After 15 s the
// process is killed and a default Ran is returned.
Ran run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAll())};
}

class NetnsCoreRules : public testing::Test {
protected:
    // The namespace name carries the pid so that concurrent runs do not collide; made is set only
    // after the add succeeds, so TearDown deletes only a namespace this test created.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "SKIPPED: network namespaces need root";
        ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        ASSERT_FALSE(ip.isEmpty());
        ns = QStringLiteral("vcr-") + QString::number(::getpid());
        ASSERT_EQ(run(ip, {QStringLiteral("netns"), QStringLiteral("add"), ns}).exitCode, 0);
        made = true;
    }
    void TearDown() override {
        if (made) run(ip, {QStringLiteral("netns"), QStringLiteral("delete"), ns});
    }
    // Runs "ip netns exec <ns> program arguments…", so the program sees only the namespace's
    // rules.
    Ran inNamespace(const QString& program, QStringList arguments) {
        arguments.prepend(program);
        arguments = QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + arguments;
        return run(ip, arguments);
    }
    // words is split on single spaces. A failed ASSERT here returns from this helper only, not
    // from the test.
    void rule(const QString& family, const QString& words) {
        QStringList arguments{family, QStringLiteral("rule"), QStringLiteral("add")};
        arguments += words.split(QLatin1Char(' '));
        const Ran added = inNamespace(ip, arguments);
        ASSERT_EQ(added.exitCode, 0) << words.toStdString() << ": " << added.output.toStdString();
    }
    QString rules(const QString& family) { return inNamespace(ip, {family, QStringLiteral("rule"), QStringLiteral("list")}).output; }

    QString ip;
    QString ns;
    bool made = false;
};

// Priorities 9000–9010 are taken as the core's range; 8999 and 9011 sit on either side of it and
// must survive.
TEST_F(NetnsCoreRules, AKilledCoresRulesGoAndOnlyThey) {
    // What a killed core leaves (as sing-tun writes them), and rules of others on either side of its range.
    rule(QStringLiteral("-4"), QStringLiteral("priority 9000 from all lookup 2022"));
    rule(QStringLiteral("-4"), QStringLiteral("priority 9001 from all goto 9010"));
    rule(QStringLiteral("-4"), QStringLiteral("priority 9003 to 10.0.0.0/8 lookup main"));
    rule(QStringLiteral("-4"), QStringLiteral("priority 9003 to 172.16.0.0/12 lookup main"));
    rule(QStringLiteral("-4"), QStringLiteral("priority 9010 from all nop"));
    rule(QStringLiteral("-6"), QStringLiteral("priority 9000 unreachable"));
    rule(QStringLiteral("-4"), QStringLiteral("priority 8999 from all lookup 100"));
    rule(QStringLiteral("-4"), QStringLiteral("priority 9011 from all lookup 101"));
    rule(QStringLiteral("-6"), QStringLiteral("priority 9011 from all lookup 102"));

    // FIREWALL_HELPER is the helper binary's path, run inside the namespace so only its rules are
    // touched.
    const Ran cleared = inNamespace(QStringLiteral(FIREWALL_HELPER), {QStringLiteral("clear-core-rules")});
    EXPECT_EQ(cleared.exitCode, 0) << cleared.output.toStdString();

    const QString v4 = rules(QStringLiteral("-4"));
    const QString v6 = rules(QStringLiteral("-6"));
    for (const QString& listing : {v4, v6}) {
        // ip rule list prints each rule's priority followed by a colon, so "9005:" matches that
        // rule and not a table number.
        for (int priority = 9000; priority <= 9010; ++priority)
            EXPECT_FALSE(listing.contains(QString::number(priority) + QLatin1Char(':'))) << listing.toStdString();
    }
    EXPECT_TRUE(v4.contains(QStringLiteral("8999:"))) << v4.toStdString();
    EXPECT_TRUE(v4.contains(QStringLiteral("9011:"))) << v4.toStdString();
    EXPECT_TRUE(v6.contains(QStringLiteral("9011:"))) << v6.toStdString();

    // Nothing left to clear is no failure.
    EXPECT_EQ(inNamespace(QStringLiteral(FIREWALL_HELPER), {QStringLiteral("clear-core-rules")}).exitCode, 0);
}

}  // namespace
