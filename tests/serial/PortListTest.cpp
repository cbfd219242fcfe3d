// The Linux port lister on a sysfs and /dev tree laid out as the kernel and
// udev lay them out, with relative links as theirs are.
#include "LinuxPortList.h"
#include "PortList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace zantor {
namespace {

namespace fs = std::filesystem;

const std::string kHub = "devices/pci0000:00/0000:00:14.0/usb1";

class PortListTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zantor-ports-" + std::to_string(std::random_device{}()));
        fs::create_directories(Sys() / "class/tty");
        fs::create_directories(Dev());
        // The root hub has idVendor too: the walk up must stop at the adapter.
        Attributes(kHub, {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"manufacturer", "Linux xhci-hcd"}});
        Driver(kHub + "/1-1", "usb", "usb");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path Sys() const { return root_ / "sys"; }
    fs::path Dev() const { return root_ / "dev"; }

    void Attributes(const std::string& folder, std::initializer_list<std::pair<const char*, const char*>> values) {
        fs::create_directories(Sys() / folder);
        for (const auto& [name, value] : values) std::ofstream(Sys() / folder / name) << value << "\n";
    }
    void Driver(const std::string& device, const std::string& bus, const std::string& name) {
        fs::create_directories(Sys() / "bus" / bus / "drivers" / name);
        fs::create_directories(Sys() / device);
        fs::create_symlink(fs::relative(Sys() / "bus" / bus / "drivers" / name, Sys() / device),
                           Sys() / device / "driver");
    }
    // A tty under `parent`; with `device`, its device link points there.
    void Tty(const std::string& name, const std::string& parent, const std::string& device) {
        const fs::path folder = Sys() / parent / "tty" / name;
        fs::create_directories(folder);
        std::ofstream(folder / "dev") << "188:0\n";
        if (!device.empty()) fs::create_symlink(fs::relative(Sys() / device, folder), folder / "device");
        fs::create_symlink(fs::relative(folder, Sys() / "class/tty"), Sys() / "class/tty" / name);
        std::ofstream(Dev() / name).flush();
    }
    void ByIdLink(const std::string& name, const std::string& tty) {
        fs::create_directories(Dev() / "serial/by-id");
        fs::create_symlink("../../" + tty, Dev() / "serial/by-id" / name);
    }
    void Ftdi(const std::string& usbPort, const std::string& tty, const char* serial) {
        const std::string device = kHub + "/" + usbPort;
        Attributes(device, {{"idVendor", "0403"}, {"idProduct", "6001"}, {"manufacturer", "FTDI"},
                            {"product", "FT232R USB UART"}, {"serial", serial}});
        const std::string port = device + "/" + usbPort + ":1.0/" + tty;
        Driver(port, "usb-serial", "ftdi_sio");
        Tty(tty, port, port);
    }
    // The machine of the tests: an FTDI, a CDC-ACM board, two 8250 slots of
    // which only one has a UART, and ttys with nothing behind them.
    void LayOutMachine() {
        Ftdi("1-1", "ttyUSB0", "A50285BI");
        ByIdLink("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");

        const std::string pico = kHub + "/1-2";
        Attributes(pico, {{"idVendor", "2e8a"}, {"idProduct", "000a"}, {"manufacturer", "Raspberry Pi"},
                          {"product", "Pico"}, {"serial", "E6614C309B1D2A35"}});
        Driver(pico + "/1-2:1.0", "usb", "cdc_acm");
        Tty("ttyACM0", pico + "/1-2:1.0", pico + "/1-2:1.0");

        // A UART found at its address: the serial core says its type.
        Driver("devices/pnp0/00:05", "pnp", "serial");
        Driver("devices/pnp0/00:05/00:05:0/00:05:0.0", "serial-base", "port");
        Tty("ttyS0", "devices/pnp0/00:05/00:05:0/00:05:0.0", "devices/pnp0/00:05/00:05:0/00:05:0.0");
        std::ofstream(Sys() / "devices/pnp0/00:05/00:05:0/00:05:0.0/tty/ttyS0/type") << "4\n";
        // A slot the 8250 driver keeps with nothing behind it.
        Driver("devices/platform/serial8250", "platform", "serial8250");
        Tty("ttyS1", "devices/platform/serial8250", "devices/platform/serial8250");
        std::ofstream(Sys() / "devices/platform/serial8250/tty/ttyS1/type") << "0\n";

        Tty("tty0", "devices/virtual", "");
        Tty("ptmx", "devices/virtual", "");
    }

    std::vector<PortInfo> List() const { return ListSerialPortsUnder(Sys().string(), Dev().string()); }
    static std::vector<std::string> Paths(const std::vector<PortInfo>& ports) {
        std::vector<std::string> paths;
        for (const PortInfo& port : ports) paths.push_back(port.path);
        return paths;
    }

    fs::path root_;
};

TEST_F(PortListTest, ListsRealPortsWithWhatTheyAre) {
    LayOutMachine();
    const auto ports = List();
    const std::string dev = Dev().string();
    ASSERT_EQ(Paths(ports), (std::vector<std::string>{dev + "/ttyACM0", dev + "/ttyS0", dev + "/ttyUSB0"}));

    const PortInfo& acm = ports[0];
    EXPECT_EQ(acm.maker, "Raspberry Pi");
    EXPECT_EQ(acm.product, "Pico");
    EXPECT_EQ(acm.vendorId, "2e8a");
    EXPECT_EQ(acm.productId, "000a");
    EXPECT_EQ(acm.serial, "E6614C309B1D2A35");
    EXPECT_EQ(acm.driver, "cdc_acm");
    EXPECT_EQ(acm.byIdLink, "");
    EXPECT_EQ(FormatPortLine(acm), dev + "/ttyACM0  Raspberry Pi Pico [2e8a:000a] serial E6614C309B1D2A35");

    const PortInfo& uart = ports[1];
    EXPECT_EQ(uart.vendorId, "");
    EXPECT_EQ(uart.maker, "");
    EXPECT_EQ(uart.driver, "serial") << "the driver above the serial-base port";
    EXPECT_EQ(FormatPortLine(uart), dev + "/ttyS0  serial port (serial)");

    const PortInfo& ftdi = ports[2];
    EXPECT_EQ(ftdi.maker, "FTDI");
    EXPECT_EQ(ftdi.product, "FT232R USB UART");
    EXPECT_EQ(ftdi.vendorId, "0403");
    EXPECT_EQ(ftdi.productId, "6001");
    EXPECT_EQ(ftdi.serial, "A50285BI");
    EXPECT_EQ(ftdi.driver, "ftdi_sio");
    EXPECT_EQ(ftdi.byIdLink, dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(FormatPortLine(ftdi), dev + "/ttyUSB0  FTDI FT232R USB UART [0403:6001] serial A50285BI (" +
                                        ftdi.byIdLink + ")");
}

TEST_F(PortListTest, AdapterPluggedInBetweenAppearsInTheNextList) {
    LayOutMachine();
    const auto before = List();
    Ftdi("1-3", "ttyUSB1", "FT9XK2LQ");
    ByIdLink("usb-FTDI_FT232R_USB_UART_FT9XK2LQ-if00-port0", "ttyUSB1");
    const auto after = List();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().path, (Dev() / "ttyUSB1").string());
    EXPECT_EQ(after.back().serial, "FT9XK2LQ");
    EXPECT_EQ(after.back().byIdLink, (Dev() / "serial/by-id/usb-FTDI_FT232R_USB_UART_FT9XK2LQ-if00-port0").string());
    EXPECT_EQ(after[2].serial, "A50285BI") << "the first adapter keeps its place and its own serial";
}

TEST_F(PortListTest, AdapterWithoutStringsIsNamedByItsDriver) {
    const std::string device = kHub + "/1-4";
    Attributes(device, {{"idVendor", "1a86"}, {"idProduct", "7523"}});
    Driver(device + "/1-4:1.0/ttyUSB3", "usb-serial", "ch341-uart");
    Tty("ttyUSB3", device + "/1-4:1.0/ttyUSB3", device + "/1-4:1.0/ttyUSB3");
    const auto ports = List();
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(FormatPortLine(ports[0]), (Dev() / "ttyUSB3").string() + "  USB serial adapter (ch341-uart) [1a86:7523]");
}

TEST_F(PortListTest, NoTtysIsAnEmptyListAndNoSysfsIsAnError) {
    EXPECT_TRUE(List().empty());
    fs::remove_all(Sys() / "class");
    try {
        List();
        FAIL() << "no error without class/tty";
    } catch (const PortListError& error) {
        EXPECT_NE(std::string(error.what()).find((Sys() / "class/tty").string()), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
    }
}

TEST(NaturalOrder, NumbersCompareByValue) {
    std::vector<std::string> paths = {"/dev/ttyUSB10", "/dev/ttyS10", "COM10", "/dev/ttyS2", "/dev/ttyUSB0",
                                      "COM9",          "/dev/ttyACM0", "/dev/ttyS0", "COM1", "/dev/ttyUSB2"};
    std::sort(paths.begin(), paths.end(), NaturalLess);
    EXPECT_EQ(paths, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10",
                                               "/dev/ttyUSB0", "/dev/ttyUSB2", "/dev/ttyUSB10", "COM1", "COM9",
                                               "COM10"}));
    EXPECT_FALSE(NaturalLess("COM3", "COM3"));
    EXPECT_NE(NaturalLess("COM03", "COM3"), NaturalLess("COM3", "COM03")) << "a fixed order for equal numbers";
}

}  // namespace
}  // namespace zantor
