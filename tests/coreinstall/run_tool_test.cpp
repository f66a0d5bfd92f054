#include "base/process.h"

#include <QCoroTask>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace veltvpn {
namespace {

using namespace std::chrono_literals;

// The error a run ends with, or nothing; QCoro's waitFor does not pass exceptions on.
QCoro::Task<std::optional<QString>> failureOf(QString program, QStringList arguments, std::chrono::milliseconds limit) {
    try {
        co_await runTool(program, arguments, nullptr, limit);
    } catch (const std::exception& error) {
        co_return QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

TEST(RunTool, PassesArgumentsVerbatimAndCollectsOutput) {
    const QStringList arguments{QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\"; echo oops >&2; exit 3"),
                                QStringLiteral("sh"), QStringLiteral("a b"), QStringLiteral("it's \"q\" \\ $HOME *")};
    const ToolRun run = QCoro::waitFor(runTool(QStringLiteral("/bin/sh"), arguments, nullptr, 10s));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.standardOutput, QStringLiteral("a b|it's \"q\" \\ $HOME *|"));
    EXPECT_EQ(run.standardError, QStringLiteral("oops\n"));
}

TEST(RunTool, StuckProgramIsKilledAtTheLimit) {
    QElapsedTimer elapsed;
    elapsed.start();
    const QStringList arguments{QStringLiteral("30")};
    const auto failure = QCoro::waitFor(failureOf(QStringLiteral("/bin/sleep"), arguments, 300ms));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("/bin/sleep"))) << failure->toStdString();
    EXPECT_LT(elapsed.elapsed(), 5'000);
}

TEST(RunTool, MissingProgramThrowsAtOnce) {
    QElapsedTimer elapsed;
    elapsed.start();
    const auto failure = QCoro::waitFor(failureOf(QStringLiteral("/no/such/tool"), {}, 60s));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("/no/such/tool"))) << failure->toStdString();
    EXPECT_LT(elapsed.elapsed(), 5'000);
}

}  // namespace
}  // namespace veltvpn
