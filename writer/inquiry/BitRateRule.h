// Which bit rates a chip of the inquiry/selection boot mode can make from
// its peripheral clock: its rate generator divides that clock by
// 32 * 4^n * (N + 1), n in 0..3 and N in 0..255.
#pragma once

#include <cstdint>

namespace zantor::inquiry {

// The chip refuses a rate its generator misses by this much or more.
inline constexpr int kChipRateTolerancePercent = 4;
// Tried fastest first; the default never goes above these.
inline constexpr uint32_t kStandardRates[] = {115200, 57600, 38400, 19200, 9600};

struct RateSetting {
    int n = 0;             // clock select: the clock divided by 4^n
    int N = 0;             // the bit rate register
    double errorPercent = 0;  // signed: the rate made against the rate asked
    bool fits = false;     // under kChipRateTolerancePercent
    bool exists = false;   // some n, N gives a rate at all
};

// The setting whose rate comes nearest to `rate`: for each n, N is the
// nearest whole divisor less one, kept to 0..255.
RateSetting NearestRateSetting(uint32_t peripheralHz, uint32_t rate);

// The highest of kStandardRates that fits, or 0 when none does.
uint32_t HighestStandardRate(uint32_t peripheralHz);

}  // namespace zantor::inquiry
