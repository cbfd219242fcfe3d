// The writer's device table against the simulator's, which keeps its own
// constants on purpose so that the two cannot share a mistake.
#include "DeviceTable.h"
#include "sim/DeviceTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace zantor {
namespace {

TEST(DeviceTable, EveryWritableDeviceIsPlayedAlikeByTheSimulator) {
    const std::map<std::string, sim::Family> families = {
        {"classic", sim::Family::Classic}, {"inquiry", sim::Family::Inquiry}, {"monitor", sim::Family::Monitor}};
    ASSERT_FALSE(WritableDevices().empty());
    for (const DeviceRow& row : WritableDevices()) {
        const sim::DeviceProfile* played = sim::FindDevice(row.name);
        ASSERT_NE(played, nullptr) << row.name << " is not in the simulator's table";
        ASSERT_TRUE(families.count(row.family->name)) << row.family->name;
        EXPECT_EQ(played->family, families.at(row.family->name)) << row.name;
        EXPECT_EQ(played->openingRate, row.openRate) << row.name;
        EXPECT_EQ(played->rateMultiplier, row.rateMultiplier) << row.name;
        if (row.family->name == std::string("inquiry")) {
            EXPECT_EQ(played->clockMhz, row.clockMHz) << row.name;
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
    for (const char* name : {"h8/3052f", "H8/3052F ", "H8/3069F", ""}) EXPECT_EQ(FindDevice(name), nullptr) << name;
}

}  // namespace
}  // namespace zantor
