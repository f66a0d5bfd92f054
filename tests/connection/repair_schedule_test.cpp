// The repair schedule and what the controller does with each engine status, as tables.
#include "connection/repair_schedule.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

TEST(RepairSchedule, DelayGrowsByTwoSecondsFromTwoAndStopsAtFifteen) {
    const struct {
        int attempt;
        Millis delay;
    } cases[] = {{0, 2s}, {1, 2s}, {2, 4s}, {3, 6s}, {4, 8s}, {5, 10s}, {6, 12s}, {7, 14s}, {8, 15s}, {9, 15s},
                 {10, 15s}, {11, 15s}, {1000, 15s}, {2147483647, 15s}};
    for (const auto& c : cases) EXPECT_EQ(repairDelay(c.attempt), c.delay) << "attempt " << c.attempt;
}

TEST(RepairSchedule, EveryFifthAttemptRestartsTheCoreTheOthersRepick) {
    for (int attempt = 1; attempt <= 20; ++attempt) {
        const RepairAction expected = attempt % 5 == 0 ? RepairAction::fullReconnect : RepairAction::repick;
        EXPECT_EQ(repairAction(attempt), expected) << "attempt " << attempt;
    }
}

TEST(RepairSchedule, EngineConnectedStartsAVerificationOnlyWhenNoneRunsAndNotYetVerified) {
    using S = VpnStage;
    using A = EngineStatusAction;
    const struct {
        S engine;
        S published;
        bool verifying;
        A expected;
    } cases[] = {
        {S::connected, S::connecting, false, A::verify},      {S::connected, S::reconnecting, false, A::verify},
        {S::connected, S::disconnected, false, A::verify},    {S::connected, S::error, false, A::verify},
        {S::connected, S::connecting, true, A::ignore},       {S::connected, S::connected, false, A::ignore},
        {S::connecting, S::connected, false, A::republish},   {S::disconnected, S::connecting, true, A::republish},
        {S::error, S::connected, false, A::republish},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engineStatusAction(c.engine, c.published, c.verifying), c.expected)
            << stageName(c.engine) << " over " << stageName(c.published) << " verifying " << c.verifying;
    }
}
