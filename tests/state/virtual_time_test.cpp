/*
 * Tests the manual clock the other tests rely on. Timers fire only when advance reaches their due
 * time, in due order, with now() equal to that due time. Dropping or cancelling a handle stops its
 * timer. A coroutine sleep resumes exactly at its deadline.
 */
#include "virtual_time.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <vector>

using namespace veltvpn;
using namespace std::chrono_literals;

// A single advance of 401 ms, starting from 99 ms, covers due times 100, 200, 300 and 400. The
// periodic timer fires twice, and its 400 ms firing comes after the 300 ms one-shot.
TEST(VirtualTime, TimersFireInDueOrderWithClockAtDueTime) {
    test::VirtualTime time;
    const auto start = time.now();
    std::vector<std::pair<int, qint64>> fired;
    auto a = time.after(300ms, [&] { fired.push_back({1, start.msecsTo(time.now())}); });
    auto b = time.after(100ms, [&] { fired.push_back({2, start.msecsTo(time.now())}); });
    auto c = time.every(200ms, [&] { fired.push_back({3, start.msecsTo(time.now())}); });
    time.advance(99ms);
    EXPECT_TRUE(fired.empty());
    time.advance(401ms);
    EXPECT_EQ(fired, (std::vector<std::pair<int, qint64>>{{2, 100}, {3, 200}, {1, 300}, {3, 400}}));
    EXPECT_EQ(start.msecsTo(time.now()), 500);
}

TEST(VirtualTime, DroppedHandleCancels) {
    test::VirtualTime time;
    int count = 0;
    // Over 35 ms, a 10 ms period fires at 10, 20 and 30. cancel then removes it, leaving no
    // pending timers.
    auto periodic = time.every(10ms, [&] { ++count; });
    time.advance(35ms);
    periodic.cancel();
    time.advance(100ms);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(time.pendingTimers(), 0);
}

namespace {
QCoro::Task<> sleeper(Timers& timers, std::vector<int>& steps) {
    steps.push_back(1);
    co_await timers.sleep(800ms);
    steps.push_back(2);
    co_await timers.sleep(1500ms);
    steps.push_back(3);
}
}  // namespace

// steps holds 1 at once, because the coroutine runs until its first sleep. It gains 2 at 800 ms
// and 3 at 2300 ms, never one millisecond earlier.
TEST(VirtualTime, SleepResumesExactlyAtTheDeadline) {
    test::VirtualTime time;
    std::vector<int> steps;
    auto task = sleeper(time, steps);
    EXPECT_EQ(steps, std::vector<int>{1});
    time.advance(799ms);
    EXPECT_EQ(steps, std::vector<int>{1});
    time.advance(1ms);
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    time.advance(1499ms);
    EXPECT_EQ(steps.size(), 2u);
    time.advance(1ms);
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(task.isReady());
}
