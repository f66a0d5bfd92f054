#include "services/tunnel/platform_io.h"

#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace veltvpn;

TEST(OutputLinesTest, SplitsAtLineFeedCarriageReturnOrBothAcrossChunks) {
    struct Case {
        const char* name;
        QList<QByteArray> chunks;
        QList<QByteArray> lines;
        std::optional<QByteArray> rest;
    };
    const std::vector<Case> cases{
        {"line feeds", {"a\nb\n"}, {"a", "b"}, std::nullopt},
        {"carriage returns", {"a\rb\r"}, {"a", "b"}, std::nullopt},
        {"both together are one break", {"a\r\nb\r\n"}, {"a", "b"}, std::nullopt},
        {"a pair split between chunks", {"a\r", "\nb\n"}, {"a", "b"}, std::nullopt},
        {"line feed then carriage return are two", {"a\n\rb\n"}, {"a", "", "b"}, std::nullopt},
        {"empty lines stay", {"\n\n"}, {"", ""}, std::nullopt},
        {"unfinished last line", {"a\nbc", "d"}, {"a"}, QByteArray("bcd")},
        {"bytes pass unchanged", {"\xff\xfe\n"}, {"\xff\xfe"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OutputLines splitter;
        QList<QByteArray> lines;
        for (const auto& chunk : c.chunks) lines += splitter.feed(chunk);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(splitter.finish(), c.rest);
        EXPECT_EQ(splitter.finish(), std::nullopt);
    }
}

TEST(ProcessSignalsTest, DeliversOnTheEventLoopAndRestoresTheDispositionAfterTheLastWatcher) {
    struct sigaction before {};
    ::sigaction(SIGUSR1, nullptr, &before);
    int first = 0, second = 0;
    {
        Registration a = ProcessSignals::watch(SIGUSR1, [&] { ++first; });
        Registration b = ProcessSignals::watch(SIGUSR1, [&] { ++second; });
        ::raise(SIGUSR1);
        EXPECT_EQ(first, 0);  // nothing runs inside the signal handler
        ASSERT_TRUE(QTest::qWaitFor([&] { return first == 1 && second == 1; }, 2000));
        a.cancel();
        ::raise(SIGUSR1);
        ASSERT_TRUE(QTest::qWaitFor([&] { return second == 2; }, 2000));
        EXPECT_EQ(first, 1);
    }
    struct sigaction after {};
    ::sigaction(SIGUSR1, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
