#include "ChipClock.h"

#include <cmath>

namespace zantor::sim {

ChipRate RateAtClock(uint32_t clockHz, int asked) {
    ChipRate rate;
    if (asked <= 0) return rate;
    const double perBit = static_cast<double>(clockHz) / (32.0 * asked);
    long n = std::lround(perBit) - 1;
    n = n < 0 ? 0 : n > 255 ? 255 : n;
    rate.n = static_cast<int>(n);
    rate.bitRate = clockHz / (32.0 * (n + 1));
    rate.offPercent = (rate.bitRate / asked - 1.0) * 100.0;
    // Decided in whole numbers: |clock - 32 (N+1) asked| <= 4 % of 32 (N+1) asked.
    const int64_t exact = int64_t{32} * (n + 1) * asked;
    const int64_t off = static_cast<int64_t>(clockHz) - exact;
    rate.usable = (off < 0 ? -off : off) * 100 <= exact * kRateToleranceInPercent;
    return rate;
}

int LargestUsableMultiplier(uint32_t clockHz, int openingRate) {
    for (const int multiplier : {6, 3, 2, 1})
        if (RateAtClock(clockHz, openingRate * multiplier).usable) return multiplier;
    return 0;
}

std::string MegahertzText(uint32_t clockHz) {
    std::string text = std::to_string(clockHz / 1000000);
    std::string fraction = std::to_string(clockHz % 1000000 + 1000000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

}  // namespace zantor::sim
