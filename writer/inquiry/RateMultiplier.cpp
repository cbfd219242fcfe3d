#include "RateMultiplier.h"

#include <algorithm>
#include <cstdlib>

namespace zantor::inquiry {

RateFit FitRate(uint32_t clockHz, int32_t wanted) {
    RateFit fit;
    if (wanted <= 0) return fit;
    const int64_t unit = 32 * static_cast<int64_t>(wanted);  // clock ticks per bit at divisor 1
    const int64_t nearest = (static_cast<int64_t>(clockHz) + unit / 2) / unit;
    fit.divisor = static_cast<uint32_t>(std::clamp<int64_t>(nearest, 1, 256));
    const int64_t ideal = unit * fit.divisor;  // the clock at which the rate would be exact
    // In integers, so that a rate exactly at the bound is decided the same everywhere.
    fit.fits = std::llabs(static_cast<int64_t>(clockHz) - ideal) * 100 <= kRateTolerancePercent * ideal;
    fit.achieved = static_cast<double>(clockHz) / (32.0 * fit.divisor);
    fit.errorPercent = 100.0 * (fit.achieved - wanted) / wanted;
    return fit;
}

int ChooseRateMultiplier(uint32_t clockHz, int32_t openRate) {
    for (const int multiplier : kRateMultipliers)
        if (FitRate(clockHz, openRate * multiplier).fits) return multiplier;
    return 0;
}

}  // namespace zantor::inquiry
