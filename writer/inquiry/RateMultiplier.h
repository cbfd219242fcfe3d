// How close an H8/3069F comes to a bit rate at its clock, and so which
// multiple of the opening rate a job can ask it for.
#pragma once

#include <cstdint>

namespace zantor::inquiry {

// A rate further off than this garbles bytes on a real line.
inline constexpr int kRateTolerancePercent = 4;
// Tried largest first: the fastest rate that fits writes soonest.
inline constexpr int kRateMultipliers[] = {6, 3, 2, 1};

struct RateFit {
    uint32_t divisor = 0;  // N + 1 of the chip's rate register, 1..256
    double achieved = 0;   // bit/s
    double errorPercent = 0;  // signed: achieved against wanted
    bool fits = false;        // within kRateTolerancePercent
};

// The chip's nearest rate to `wanted`: N = round(clock / (32 * rate)) - 1,
// kept within its 8-bit register.
RateFit FitRate(uint32_t clockHz, int32_t wanted);

// The largest multiplier whose rate fits, or 0 when none does.
int ChooseRateMultiplier(uint32_t clockHz, int32_t openRate);

}  // namespace zantor::inquiry
