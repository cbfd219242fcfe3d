#include "BitRateRule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zantor::inquiry {

RateSetting NearestRateSetting(uint32_t peripheralHz, uint32_t rate) {
    RateSetting best;
    if (rate == 0 || peripheralHz == 0) return best;
    int64_t bestDistance = 0;
    int64_t bestBase = 1;
    for (int n = 0; n <= 3; ++n) {
        const int64_t unit = 32 * (int64_t{1} << (2 * n)) * rate;  // clock ticks per bit at N = 0
        const int64_t divisor = std::clamp<int64_t>((peripheralHz + unit / 2) / unit, 1, 256);
        const int64_t base = unit * divisor;  // the clock at which the rate would be exact
        const int64_t distance = std::llabs(static_cast<int64_t>(peripheralHz) - base);
        // Compared as fractions of their own base: distance / base.
        if (!best.exists || distance * bestBase < bestDistance * base) {
            best.exists = true;
            best.n = n;
            best.N = static_cast<int>(divisor - 1);
            bestDistance = distance;
            bestBase = base;
        }
    }
    // In integers, so that a rate right at the bound is decided the same everywhere.
    best.fits = bestDistance * 100 < kChipRateTolerancePercent * bestBase;
    best.errorPercent = 100.0 * (static_cast<double>(peripheralHz) / static_cast<double>(bestBase) - 1.0);
    return best;
}

uint32_t HighestAdapterRate(uint32_t peripheralHz) {
    for (const uint32_t rate : kAdapterRates) {
        const RateSetting setting = NearestRateSetting(peripheralHz, rate);
        if (setting.exists && std::fabs(setting.errorPercent) < kAdapterRateTolerancePercent) return rate;
    }
    return 0;
}

NearbyRates NearestFittingRates(uint32_t peripheralHz, uint32_t rate) {
    NearbyRates nearby;
    const auto consider = [&](uint32_t candidate) {
        if (!NearestRateSetting(peripheralHz, candidate).fits) return;
        if (candidate < rate && candidate > nearby.below) nearby.below = candidate;
        if (candidate > rate && (nearby.above == 0 || candidate < nearby.above)) nearby.above = candidate;
    };
    for (const uint32_t candidate : kStandardRates) consider(candidate);
    for (const uint32_t candidate : kAdapterRates) consider(candidate);
    return nearby;
}

uint32_t HighestStandardRate(uint32_t peripheralHz) {
    for (const uint32_t rate : kStandardRates)
        if (NearestRateSetting(peripheralHz, rate).fits) return rate;
    return 0;
}

}  // namespace zantor::inquiry
