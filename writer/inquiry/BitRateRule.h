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

// Rates USB adapters make exactly, fastest first, for a chip whose clock
// allows more than 115200 bit/s. Each end's error adds up on a real line,
// so the chip's own must stay well under its 4 %.
inline constexpr uint32_t kAdapterRates[] = {1000000, 921600, 500000, 460800, 250000, 230400};
inline constexpr double kAdapterRateTolerancePercent = 1.0;
// The bit-rate frame carries the rate in units of 100 bit/s, in 16 bits.
inline constexpr uint32_t kHighestFrameRate = 6'553'500;

// The setting whose rate comes nearest to `rate`: for each n, N is the
// nearest whole divisor less one, kept to 0..255.
RateSetting NearestRateSetting(uint32_t peripheralHz, uint32_t rate);

// The highest of kStandardRates that fits, or 0 when none does.
uint32_t HighestStandardRate(uint32_t peripheralHz);

// The highest of kAdapterRates within kAdapterRateTolerancePercent, or 0.
uint32_t HighestAdapterRate(uint32_t peripheralHz);

// Of the standard and adapter rates that fit, the nearest below and above
// `rate` (0 where there is none).
struct NearbyRates {
    uint32_t below = 0;
    uint32_t above = 0;
};
NearbyRates NearestFittingRates(uint32_t peripheralHz, uint32_t rate);

}  // namespace zantor::inquiry
