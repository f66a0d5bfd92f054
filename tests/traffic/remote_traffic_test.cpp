/*
 * Drives RemoteCommands over the faked connection graph with virtual time. The tests check what
 * the status and stats commands answer about the node, the totals, the rates and the last minute,
 * and how often they open the core's traffic stream. ask starts a command and advances time so the
 * timers it waits on can fire, then reads the reply.
 */
#include "connection_fixture.h"
#include "main/remote_commands.h"
#include "task_helpers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace veltvpn::test {
namespace {

class RemoteTrafficTest : public ConnectionTest {
protected:
    RemoteReply ask(const char* command, Millis wait = 1s) {
        const Started<RemoteReply> reply(commands.execute({.command = QString::fromLatin1(command)}));
        time.advance(wait);
        // A missing answer fails the test and also yields a refused reply, so the caller's
        // assertions report the gap instead of value() throwing.
        if (!reply.done()) ADD_FAILURE() << command << " has not answered";
        return reply.done() ? reply.value() : RemoteReply::refused("no answer");
    }
    RemoteCommands commands{*graph, [] { return QStringLiteral("en"); }};
};

TEST_F(RemoteTrafficTest, StatusNamesTheNodeFromTheStoredProfileWhenNoScreenHoldsOne) {
    graph->read(trafficMonitorProvider);
    connectAndVerify();
    ASSERT_FALSE(profileAtHand(*graph)().has_value()) << "no screen holds the profile";
    // TrafficTotals lists upload first, so {700, 9000} comes back as upload 700 and download 9000.
    traffic->coreTotals = TrafficTotals{700, 9000};
    time.advance(1min);
    const RemoteReply reply = ask("status");
    ASSERT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(reply.data["node"]["tag"], "node-b");
    EXPECT_EQ(reply.data["node"]["flag"], "🇳🇱");
    EXPECT_EQ(reply.data["node"]["country"], "Нидерланды");
    EXPECT_EQ(reply.data["totals"], (Json{{"download", 9000}, {"upload", 700}}));
    EXPECT_EQ(reply.data["connected_seconds"], 60);
    EXPECT_EQ(traffic->opens, 0) << "status asks the totals once, without the stream";
}

TEST_F(RemoteTrafficTest, StatsWaitsForTheCoresNextFigureAndKeepsTheStreamBriefly) {
    graph->read(trafficMonitorProvider);
    EXPECT_FALSE(ask("stats").ok) << "not connected";
    connectAndVerify();
    traffic->coreTotals = TrafficTotals{100, 1000};
    const Started<RemoteReply> reply(commands.execute({.command = QStringLiteral("stats")}));
    EXPECT_TRUE(traffic->isOpen());
    time.advance(1s);
    traffic->push({20, 3000});
    time.advance(RemoteCommands::connectPoll);
    ASSERT_TRUE(reply.done());
    const Json& data = reply.value().data;
    EXPECT_EQ(data["download_rate"], 3000);
    EXPECT_EQ(data["upload_rate"], 20);
    EXPECT_EQ(data["peak_download_rate"], 3000);
    // The core's {100, 1000} plus the one pushed second {20, 3000} give upload 120 and download
    // 4000.
    EXPECT_EQ(data["totals"], (Json{{"download", 4000}, {"upload", 120}}));
    ASSERT_EQ(data["last_minute"].size(), 1);
    EXPECT_EQ(data["last_minute"][0]["after_gap"], true);

    // Asked every second for longer than the linger, as stats --watch does: the same stream answers at once.
    for (int second = 0; second < 10; ++second) {
        // 900 ms here plus ask's 100 ms keeps one question per second, so each answer carries the
        // figure pushed just before it.
        time.advance(900ms);
        traffic->push({0, 5000 + second});
        const RemoteReply again = ask("stats", 100ms);
        EXPECT_EQ(again.data["download_rate"], 5000 + second);
    }
    EXPECT_EQ(traffic->opens, 1);
    time.advance(TrafficMonitor::linger + 1s);
    EXPECT_FALSE(traffic->isOpen());
}

}  // namespace
}  // namespace veltvpn::test
