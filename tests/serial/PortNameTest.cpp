#include "SerialLine.h"

#include <gtest/gtest.h>

namespace zantor {
namespace {

TEST(PortName, MapsToDevicePath) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
#ifdef _WIN32
        // As typed in the window; the \\.\ form is the one COM10 and above need.
        {"com1", "\\\\.\\COM1"},       {"COM10", "\\\\.\\COM10"},     {"Com007", "\\\\.\\COM7"},
        {"\\\\.\\COM3", "\\\\.\\COM3"}, {"com0", "\\\\.\\com0"},       {"com1x", "\\\\.\\com1x"},
        {"com99999999999", "\\\\.\\com99999999999"},
#else
        {"com1", "/dev/ttyS0"},        {"COM3", "/dev/ttyS2"},       {"Com12", "/dev/ttyS11"},
        {"com0", "/dev/com0"},         {"com", "/dev/com"},          {"com1x", "/dev/com1x"},
        {"ttyUSB0", "/dev/ttyUSB0"},   {"/dev/ttyACM1", "/dev/ttyACM1"}, {"/tmp/link", "/tmp/link"},
        {"com99999999999", "/dev/com99999999999"},
        // A name with a slash is a path as given, never one under /dev.
        {"./a", "./a"},                {"../chip", "../chip"},       {"serial/by-id/usb-x", "serial/by-id/usb-x"},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(DevicePathForPortName(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace zantor
