// The writer's device table against the simulator's, which keeps its own
// constants on purpose so that the two cannot share a mistake.
#include "ClockedDevice.h"
#include "DeviceTable.h"
#include "inquiry/RateMultiplier.h"
#include "sim/DeviceTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

namespace zantor {
namespace {

TEST(DeviceTable, EveryWritableDeviceIsPlayedAlikeByTheSimulator) {
    const std::map<std::string, sim::Family> families = {
        {"classic", sim::Family::Classic}, {"inquiry", sim::Family::Inquiry}, {"monitor", sim::Family::Monitor}};
    ASSERT_FALSE(WritableDevices().empty());
    for (const DeviceRow& row : WritableDevices()) {
        const auto played = sim::FindDevice(row.name);
        ASSERT_TRUE(played) << row.name << " is not in the simulator's table";
        ASSERT_TRUE(families.count(row.family->name)) << row.family->name;
        EXPECT_EQ(played->family, families.at(row.family->name)) << row.name;
        EXPECT_EQ(played->openingRate, row.openRate) << row.name;
        EXPECT_EQ(played->rateMultiplier, row.rateMultiplier) << row.name;
        if (row.family->name == std::string("inquiry")) {
            EXPECT_EQ(played->clockHz, row.clockHz) << row.name;
        }
        EXPECT_EQ(row.family->needsBootProgram, row.bootFile != nullptr) << row.name;
    }
    EXPECT_EQ(sim::Devices().size(), WritableDevices().size()) << "the simulator plays a device the writer lacks";
}

TEST(DeviceTable, NamesAreUniqueAndFoundExactly) {
    std::set<std::string> names;
    for (const DeviceRow& row : Devices()) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        EXPECT_EQ(FindDevice(row.name), &row);
        EXPECT_EQ(FindWritableDevice(row.name), row.family ? &row : nullptr) << row.name;
    }
    for (const char* name : {"h8/3052f", "H8/3052F ", "H8/3069F", ""}) {
        std::string why;
        EXPECT_EQ(FindDevice(name, &why), nullptr) << name;
        EXPECT_EQ(why, "unknown device \"" + std::string(name) + "\"");
    }
    std::string why;
    EXPECT_EQ(FindWritableDevice("H8/3048F", &why), nullptr);
    EXPECT_EQ(why, "unknown device \"H8/3048F\"");
}

// Where the chip lands for a rate: the tolerance is decided exactly at its bound.
TEST(RateMultiplier, FitIsTheNearestDivisorWithinFourPercent) {
    const struct {
        uint32_t clockHz;
        int32_t rate;
        uint32_t divisor;
        bool fits;
    } cases[] = {
        {25'000'000, 115200, 7, true},    // 3.1 % slow
        {20'000'000, 115200, 5, false},   // 8.5 % fast
        {20'000'000, 57600, 11, true},    // 1.4 % slow
        {14'745'600, 19200, 24, true},    // exact
        // 10 divisions of 614 400 Hz, 4 % either side: in at the bound, out one Hz beyond.
        {6'389'760, 19200, 10, true},
        {6'389'761, 19200, 10, false},
        {5'898'240, 19200, 10, true},
        {5'898'239, 19200, 10, false},
        {1'000'000, 115200, 1, false},    // N would be -1: the register's lowest, far off
        {200'000'000, 19200, 256, false}, // N would be 324: the register's highest
    };
    for (const auto& c : cases) {
        const inquiry::RateFit fit = inquiry::FitRate(c.clockHz, c.rate);
        EXPECT_EQ(fit.divisor, c.divisor) << c.clockHz << " Hz, " << c.rate;
        EXPECT_EQ(fit.fits, c.fits) << c.clockHz << " Hz, " << c.rate << ": " << fit.errorPercent << " %";
    }
}

TEST(ClockedDevice, TheLargestMultiplierTheChipMeets) {
    const struct {
        const char* name;
        uint32_t clockHz;
        int multiplier;
        uint16_t frameClock;  // 0.01 MHz, rounded
    } cases[] = {
        {"H8/3069F 25.00MHz", 25'000'000, 6, 2500},  // as the table's own row
        {"H8/3069F 20.0MHz", 20'000'000, 3, 2000},
        {"H8/3069F 24.576MHz", 24'576'000, 3, 2458},  // 115200 would be 4.8 % fast
        {"H8/3069F 16MHz", 16'000'000, 3, 1600},
        {"H8/3069F 14.7456MHz", 14'745'600, 6, 1475},  // exact at every rate
        {"H8/3069F 10MHz", 10'000'000, 2, 1000},
        {"H8/3069F 2.4576MHz", 2'457'600, 2, 246},
        {"H8/3069F 2MHz", 2'000'000, 0, 0},
        {"H8/3069F 3MHz", 3'000'000, 1, 300},
        {"H8/3069F 4.1MHz", 4'100'000, 0, 0},  // 19200 itself 4.7 % off
    };
    for (const auto& c : cases) {
        std::string why;
        const DeviceRow* row = FindWritableDevice(c.name, &why);
        if (c.multiplier == 0) {
            EXPECT_EQ(row, nullptr) << c.name;
            EXPECT_NE(why.find("at most 4 % works"), std::string::npos) << c.name << ": " << why;
            continue;
        }
        ASSERT_NE(row, nullptr) << c.name << ": " << why;
        EXPECT_STREQ(row->name, c.name);
        EXPECT_EQ(row->clockHz, c.clockHz) << c.name;
        EXPECT_EQ(row->rateMultiplier, c.multiplier) << c.name;
        const DeviceRow* tableRow = FindDevice("H8/3069F 25MHz");
        EXPECT_EQ(row->openRate, tableRow->openRate) << c.name;
        EXPECT_EQ(row->family, tableRow->family) << c.name;
        EXPECT_EQ(row->bootFile, nullptr) << c.name;
        EXPECT_EQ((row->clockHz + 5000) / 10000, c.frameClock) << c.name;
        EXPECT_EQ(FindDevice(c.name), row) << "one row per name";
    }
}

TEST(ClockedDevice, RefusedWithTheReason) {
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"H8/3069F 25.01MHz", "runs at 25 MHz at most"},
        {"H8/3069F 100MHz", "runs at 25 MHz at most"},
        {"H8/3069F 1.99MHz", "lowest H8/3069F clock taken is 2 MHz"},
        {"H8/3069F 0MHz", "lowest"},
        {"H8/3069F 16.00001MHz", "\"16.00001\" is not a clock"},
        {"H8/3069F abcMHz", "\"abc\" is not a clock"},
        {"H8/3069F 16 MHz", "\"16 \" is not a clock"},
        {"H8/3069F 1000MHz", "\"1000\" is not a clock"},
        {"H8/3069F MHz", "\"\" is not a clock"},
        {"H8/3069F .5MHz", "not a clock"},
        {"H8/3069F 16.MHz", "not a clock"},
        {"H8/3069F -16MHz", "not a clock"},
        {"H8/3069F 16mhz", "not a device name"},
        {"H8/3069F 16", "not a device name"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(FindDevice(c.name, &why), nullptr) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(why.rfind("\"" + std::string(c.name) + "\": ", 0), 0u) << "names the name: " << why;
    }
}

// Two reckonings written apart, the writer's and the simulated chip's, over
// every clock from 2 to 25 MHz in steps of 0.01 MHz.
TEST(ClockedDevice, WriterAndSimulatorAgreeOnEveryClock) {
    int served = 0;
    for (uint32_t hundredths = 200; hundredths <= 2500; ++hundredths) {
        char name[32];
        std::snprintf(name, sizeof name, "H8/3069F %u.%02uMHz", hundredths / 100, hundredths % 100);
        const DeviceRow* row = FindWritableDevice(name);
        const auto played = sim::FindDevice(name);
        ASSERT_EQ(row != nullptr, played.has_value()) << name;
        if (!row) continue;
        ++served;
        EXPECT_EQ(row->rateMultiplier, played->rateMultiplier) << name;
        EXPECT_EQ(row->clockHz, played->clockHz) << name;
    }
    // Below 7.68 MHz only bands around multiples of 0.6144 MHz are served.
    EXPECT_GT(served, 1900);
    EXPECT_LT(served, 2301);
}

}  // namespace
}  // namespace zantor
