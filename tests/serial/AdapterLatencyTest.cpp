// An adapter's latency timer read from a sysfs tree laid out as the kernel
// lays it out: the tty's device link leads to the USB serial port, which
// holds latency_timer; an on-board UART has none.
#include "AdapterLatency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace zantor {
namespace {

namespace fs = std::filesystem;

struct LatencyCase {
    const char* name;
    const char* timerFile;  // nullptr: the port has no latency_timer
    bool byId;              // the port named by its /dev/serial/by-id link
    int expected;
};

class SysfsLatency : public ::testing::TestWithParam<LatencyCase> {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zantor-latency-" + std::to_string(std::random_device{}()));
        const fs::path port = root_ / "sys/devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0";
        const fs::path tty = port / "tty/ttyUSB0";
        fs::create_directories(tty);
        fs::create_symlink(fs::relative(port, tty), tty / "device");
        fs::create_directories(root_ / "sys/class/tty");
        fs::create_symlink(fs::relative(tty, root_ / "sys/class/tty"), root_ / "sys/class/tty/ttyUSB0");
        if (GetParam().timerFile) std::ofstream(port / "latency_timer") << GetParam().timerFile;
        timerPath_ = (root_ / "sys/class/tty/ttyUSB0/device/latency_timer").string();
        fs::create_directories(root_ / "dev/serial/by-id");
        std::ofstream(root_ / "dev/ttyUSB0").flush();
        fs::create_symlink("../../ttyUSB0", root_ / "dev/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
    std::string timerPath_;
};

TEST_P(SysfsLatency, IsReadFromTheAdapterBehindThePort) {
    const LatencyCase& c = GetParam();
    const fs::path device =
        c.byId ? root_ / "dev/serial/by-id/usb-FTDI_FT232R_A1B2C3-if00-port0" : root_ / "dev/ttyUSB0";
    std::string setting;
    EXPECT_EQ(SysfsLatencyTimer(device.string(), (root_ / "sys").string(), setting), c.expected);
    EXPECT_EQ(setting, c.expected >= 0 ? timerPath_ : "");
}

INSTANTIATE_TEST_SUITE_P(Adapters, SysfsLatency,
                         ::testing::Values(LatencyCase{"FtdiDefault", "16\n", false, 16},
                                           LatencyCase{"FtdiByIdLink", "16\n", true, 16},
                                           LatencyCase{"FtdiLowLatency", "1\n", false, 1},
                                           LatencyCase{"OnBoardUart", nullptr, false, -1},
                                           LatencyCase{"Unreadable", "fast\n", false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zantor
