// The repair schedule and the stage each phase shows, as tables.
#include "connection/connection_phase.h"
#include "connection/repair_schedule.h"

#include <gtest/gtest.h>

using namespace veltvpn;
using namespace std::chrono_literals;

// Attempts 0 and 1 both wait 2 s. After that the delay is 2 s times the attempt, so attempt 7
// waits 14 s; attempt 8 would be 16 s and is capped at 15 s. The largest int still gives 15 s.
TEST(RepairSchedule, DelayGrowsByTwoSecondsFromTwoAndStopsAtFifteen) {
    const struct {
        int attempt;
        Millis delay;
    } cases[] = {{0, 2s}, {1, 2s}, {2, 4s}, {3, 6s}, {4, 8s}, {5, 10s}, {6, 12s}, {7, 14s}, {8, 15s}, {9, 15s},
                 {10, 15s}, {11, 15s}, {1000, 15s}, {2147483647, 15s}};
    for (const auto& c : cases) EXPECT_EQ(repairDelay(c.attempt), c.delay) << "attempt " << c.attempt;
}

// Attempts are numbered from 1, so expected[attempt - 1] applies. Every fifth attempt restarts the
// core, and the rest pick a node again.
TEST(RepairSchedule, AttemptsFiveTenFifteenAndTwentyRestartTheCoreTheOthersRepick) {
    const RepairAction full = RepairAction::fullReconnect;
    const RepairAction repick = RepairAction::repick;
    const RepairAction expected[] = {repick, repick, repick, repick, full, repick, repick, repick, repick, full,
                                     repick, repick, repick, repick, full, repick, repick, repick, repick, full};
    for (int attempt = 1; attempt <= 20; ++attempt)
        EXPECT_EQ(repairAction(attempt), expected[attempt - 1]) << "attempt " << attempt;
}

// The second field is the repair flag, which turns starting and verifying into reconnecting. A
// halt with text shows as error, and one without text as disconnected. An idle phase keeps its
// text while showing disconnected.
TEST(ConnectionPhase, EachPhaseShowsOneStageAndOnlyAnEndedConnectionCarriesItsText) {
    using S = VpnStage;
    const struct {
        ConnectionPhase phase;
        S stage;
        std::optional<QString> error;
    } cases[] = {
        {{Phase::idle}, S::disconnected, std::nullopt},
        {{Phase::idle, false, "Free hour is over"}, S::disconnected, QStringLiteral("Free hour is over")},
        {{Phase::preparing}, S::connecting, std::nullopt},
        {{Phase::starting}, S::connecting, std::nullopt},
        {{Phase::starting, true}, S::reconnecting, std::nullopt},
        {{Phase::switching}, S::connecting, std::nullopt},
        {{Phase::verifying}, S::connecting, std::nullopt},
        {{Phase::verifying, true}, S::reconnecting, std::nullopt},
        {{Phase::monitoring}, S::connected, std::nullopt},
        {{Phase::repairing}, S::reconnecting, std::nullopt},
        {{Phase::halted, false, "sing-box завершился с кодом 1"}, S::error, QStringLiteral("sing-box завершился с кодом 1")},
        {{Phase::halted}, S::disconnected, std::nullopt},
    };
    // The previous status supplies only the location "Авто". Its error stage and "old" text never
    // carry over, as the nullopt cases show.
    const VpnStatus previous = disconnectedStatus.copyWith(VpnStage::error, QStringLiteral("Авто"), QStringLiteral("old"));
    for (const auto& c : cases) {
        const VpnStatus status = statusFor(c.phase, previous);
        EXPECT_EQ(status.stage(), c.stage) << phaseName(c.phase.phase) << " repair " << c.phase.repair;
        EXPECT_EQ(status.error(), c.error) << phaseName(c.phase.phase);
        EXPECT_EQ(status.location(), QStringLiteral("Авто"));
    }
}
