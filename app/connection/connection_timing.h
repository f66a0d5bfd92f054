#pragma once

#include "base/clock.h"

#include <chrono>

namespace veltvpn::timing {

using namespace std::chrono_literals;

// Verification after a start or a repair.
inline constexpr Millis verifyPause = 800ms;      // before the first try
inline constexpr int verifyTries = 3;
inline constexpr Millis verifyRetryPause = 1500ms;  // after each failed try, the last one too

// Health monitor while connected.
inline constexpr Millis healthPeriod = 20s;
inline constexpr int healthFailuresForRepair = 2;  // in a row

// Repair schedule: 2 s per attempt number, within these bounds; every fifth attempt restarts the core.
inline constexpr Millis repairDelayStep = 2s;
inline constexpr Millis repairDelayMin = 2s;
inline constexpr Millis repairDelayMax = 15s;
inline constexpr int fullReconnectEvery = 5;

// Profile refresh through the tunnel while connected.
inline constexpr Millis profileRefreshPeriod = 6h;

// The free hour ends after the backend's seconds, or after this when it gives 0 or less.
inline constexpr Millis freeHourMinimum = 1s;

// The automatic node is asked for this often while connected.
inline constexpr Millis autoNodePollPeriod = 2s;

}  // namespace veltvpn::timing
