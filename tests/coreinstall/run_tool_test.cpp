/*
 * Checks runTool, which awaits a program with an argument list and a time limit and returns its
 * exit code and output as ToolRun. Failures are thrown; test::failureOf catches them and errorText
 * turns them into the text whose content these tests check.
 */
#include "base/process.h"
#include "models/user_error.h"
#include "task_helpers.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace veltvpn {
namespace {

using namespace std::chrono_literals;

TEST(RunTool, PassesArgumentsVerbatimAndCollectsOutput) {
    // "sh" becomes $0, so printf sees only the last two arguments; spaces, quotes, backslashes,
    // $HOME and * must reach it unexpanded.
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\"; echo oops >&2; exit 3"),
                                QStringLiteral("sh"), QStringLiteral("a b"), QStringLiteral("it's \"q\" \\ $HOME *")};
    const ToolRun run = QCoro::waitFor(runTool(QStringLiteral("/bin/sh"), arguments, nullptr, 10s));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.standardOutput, QStringLiteral("a b|it's \"q\" \\ $HOME *|"));
    EXPECT_EQ(run.standardError, QStringLiteral("oops\n"));
}

// sleep 30 against a 300 ms limit: the failure must name the program and come well within 5
// seconds.
TEST(RunTool, StuckProgramIsKilledAtTheLimit) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QStringList arguments{QStringLiteral("30")};
    const QString failure = errorText(test::failureOf(runTool(QStringLiteral("/bin/sleep"), arguments, nullptr, 300ms)));
    ASSERT_FALSE(failure.isEmpty());
    EXPECT_TRUE(failure.contains(QStringLiteral("/bin/sleep"))) << failure.toStdString();
    EXPECT_LT(elapsed.elapsed(), 5'000);
}

// A program that cannot start must fail at once, not after the 60-second limit.
TEST(RunTool, MissingProgramThrowsAtOnce) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QString failure = errorText(test::failureOf(runTool(QStringLiteral("/no/such/tool"), {}, nullptr, 60s)));
    ASSERT_FALSE(failure.isEmpty());
    EXPECT_TRUE(failure.contains(QStringLiteral("/no/such/tool"))) << failure.toStdString();
    EXPECT_LT(elapsed.elapsed(), 5'000);
}

}  // namespace
}  // namespace veltvpn
