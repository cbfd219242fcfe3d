// The rates an H8/3069F makes from its clock: it divides the clock by 32
// times N + 1 (N: an 8-bit register), N taken as the nearest to the rate
// asked for. Written apart from the writer's own reckoning on purpose.
#pragma once

#include <cstdint>
#include <string>

namespace zantor::sim {

inline constexpr int kRateToleranceInPercent = 4;

struct ChipRate {
    int n = 0;               // the register value, 0..255
    double bitRate = 0;      // what the chip makes
    double offPercent = 0;   // against the rate asked for, signed
    bool usable = false;     // at most kRateToleranceInPercent off
};

ChipRate RateAtClock(uint32_t clockHz, int asked);

// The largest of 6, 3, 2 and 1 times `openingRate` that is usable; 0 if none.
int LargestUsableMultiplier(uint32_t clockHz, int openingRate);

// "24.576": the clock in MHz as a user writes it.
std::string MegahertzText(uint32_t clockHz);

}  // namespace zantor::sim
