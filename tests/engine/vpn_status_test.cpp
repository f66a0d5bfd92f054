/*
 * Tests VpnStatus, a record that changes only through copies made by copyWith. It checks the
 * shared initial disconnected status with nothing set, and which fields a copy keeps and which it
 * clears.
 */
#include "models/vpn_status.h"

#include <gtest/gtest.h>

#include <concepts>

using namespace veltvpn;

// Holders must notify on every new record, so a status must not compare by value.
static_assert(!std::equality_comparable<VpnStatus>);

TEST(VpnStatusTest, InitialStatusIsDisconnectedWithNothingSet) {
    EXPECT_EQ(disconnectedStatus.stage(), VpnStage::disconnected);
    EXPECT_FALSE(disconnectedStatus.location());
    EXPECT_FALSE(disconnectedStatus.error());
    EXPECT_FALSE(disconnectedStatus.platformData());
    EXPECT_EQ(disconnectedStatus.bytesIn(), 0);
    EXPECT_EQ(disconnectedStatus.bytesOut(), 0);
}

TEST(VpnStatusTest, CopyClearsTheErrorUnlessGivenAndKeepsTheLocationUnlessGiven) {
    // The location is non-ASCII text, and it must come through each later copy unchanged.
    const VpnStatus connected = disconnectedStatus.copyWith(VpnStage::connected, QStringLiteral("Авто"));
    const VpnStatus failed = connected.copyWith(VpnStage::error, std::nullopt, QStringLiteral("boom"));
    EXPECT_EQ(failed.error(), QStringLiteral("boom"));
    EXPECT_EQ(failed.location(), QStringLiteral("Авто"));

    // Given only a stage, the copy drops failed's error but keeps its location.
    const VpnStatus retry = failed.copyWith(VpnStage::connecting);
    EXPECT_EQ(retry.stage(), VpnStage::connecting);
    EXPECT_FALSE(retry.error());
    EXPECT_EQ(retry.location(), QStringLiteral("Авто"));

    const VpnStatus moved = retry.copyWith(VpnStage::connected, QStringLiteral("Berlin"));
    EXPECT_EQ(moved.location(), QStringLiteral("Berlin"));
    EXPECT_EQ(connected.stage(), VpnStage::connected);  // the original is untouched
}
