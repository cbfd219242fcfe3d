#include "SerialLine.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

TEST(PortName, MapsToDevicePath) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"com1", "/dev/ttyS0"},        {"COM3", "/dev/ttyS2"},       {"Com12", "/dev/ttyS11"},
        {"com0", "/dev/com0"},         {"com", "/dev/com"},          {"com1x", "/dev/com1x"},
        {"ttyUSB0", "/dev/ttyUSB0"},   {"/dev/ttyACM1", "/dev/ttyACM1"}, {"/tmp/link", "/tmp/link"},
        {"com99999999999", "/dev/com99999999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(DevicePathForPortName(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace zantor
