#include "inquiry/BitRateRule.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zantor::inquiry {
namespace {

// The manual's error for a setting, worked independently of the rule.
double ManualErrorPercent(double clockHz, int n, int N, double rate) {
    return (clockHz / ((N + 1) * 32.0 * std::pow(4.0, n) * rate) - 1.0) * 100.0;
}

TEST(BitRateRuleTest, HighestStandardRateAtAClock) {
    const struct {
        uint32_t clockHz;
        uint32_t rate;
    } cases[] = {
        {20'000'000, 57600},   // 115200 would be 8.5 % off
        {25'000'000, 115200},  // -3.1 %
        {14'745'600, 115200},  // exact
        {16'000'000, 57600},   // 115200 +8.5 %, 57600 -3.5 %
        {10'000'000, 38400},   // 57600 +8.5 %, 38400 +1.7 %
        {2'457'600, 38400},    // 57600 is a third off
        {1'000'000, 0},        // nothing within 4 %
        {2'000'000, 0},
        {100'000'000, 115200}, // n = 0, N = 26: +0.5 %
    };
    for (const auto& c : cases) EXPECT_EQ(HighestStandardRate(c.clockHz), c.rate) << c.clockHz << " Hz";
}

TEST(BitRateRuleTest, NearestSettingFollowsTheManualsFormula) {
    const struct {
        uint32_t clockHz;
        uint32_t rate;
        int n, N;
        bool fits;
    } cases[] = {
        {20'000'000, 115200, 0, 4, false},
        {20'000'000, 57600, 0, 10, true},
        {20'000'000, 38400, 0, 15, true},
        {25'000'000, 115200, 0, 6, true},
        {16'000'000, 500000, 0, 0, true},       // exact
        {24'000'000, 250000, 0, 2, true},       // exact
        {100'000'000, 9600, 1, 80, true},       // N would pass 255 at n = 0
        {160'000'000, 300, 3, 255, true},       // only the largest clock select reaches it
        {1'000'000, 115200, 0, 0, false},       // even N = 0 is far too slow a divisor
    };
    for (const auto& c : cases) {
        const RateSetting setting = NearestRateSetting(c.clockHz, c.rate);
        EXPECT_EQ(setting.n, c.n) << c.clockHz << " Hz, " << c.rate;
        EXPECT_EQ(setting.N, c.N) << c.clockHz << " Hz, " << c.rate;
        EXPECT_EQ(setting.fits, c.fits) << c.clockHz << " Hz, " << c.rate;
        const double manual = ManualErrorPercent(c.clockHz, c.n, c.N, c.rate);
        EXPECT_NEAR(setting.errorPercent, manual, 1e-9) << c.clockHz << " Hz, " << c.rate;
        EXPECT_EQ(std::fabs(manual) < 4.0, c.fits) << c.clockHz << " Hz, " << c.rate;
    }
}

TEST(BitRateRuleTest, AdapterRatesAndTheNearestThatPass) {
    const struct {
        uint32_t clockHz;
        uint32_t fastest;        // within 1 %
        uint32_t asked, below, above;
    } cases[] = {
        {16'000'000, 500000, 115200, 57600, 250000},    // 500000 and 250000 exact; 115200 8.5 % off
        {8'000'000, 250000, 300000, 250000, 0},         // 250000 exact, 230400 8.5 % off
        {24'000'000, 250000, 1000000, 250000, 0},       // N = 2; 460800 and 500000 a fifth off
        {20'000'000, 0, 115200, 57600, 0},              // no adapter rate within 1 %, none above within 4 %
        {29'491'200, 921600, 250000, 230400, 460800},   // a clock made for 921600
        {32'000'000, 1000000, 921600, 500000, 1000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HighestAdapterRate(c.clockHz), c.fastest) << c.clockHz << " Hz";
        const NearbyRates nearby = NearestFittingRates(c.clockHz, c.asked);
        EXPECT_EQ(nearby.below, c.below) << c.clockHz << " Hz, " << c.asked;
        EXPECT_EQ(nearby.above, c.above) << c.clockHz << " Hz, " << c.asked;
    }
}

TEST(BitRateRuleTest, FourPercentItselfIsRefused) {
    // 115200 * 32 * 5 * 1.04: exactly 4 % fast.
    EXPECT_FALSE(NearestRateSetting(19'169'280, 115200).fits);
    EXPECT_TRUE(NearestRateSetting(19'169'279, 115200).fits);
}

}  // namespace
}  // namespace zantor::inquiry
