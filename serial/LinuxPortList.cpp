// Serial ports from sysfs: every tty with a device behind it, and for USB
// adapters what the USB device says about itself.
#include "LinuxPortList.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>

namespace zantor {

namespace {

namespace fs = std::filesystem;

// Deeper than any real bus nesting; keeps a looping tree from hanging us.
constexpr int kMaxWalkUp = 32;

std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    if (!in || !std::getline(in, text)) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The serial core keeps a slot for every UART the 8250 driver may have and
// gives it a `type` attribute; type 0 (PORT_UNKNOWN) means no UART answered
// at that address, which setserial and /proc/tty/driver/serial show as
// "unknown" and which no program can open.
bool NoUartBehind(const fs::path& ttyFolder) { return ReadAttribute(ttyFolder / "type") == "0"; }

// The driver's name and the bus it serves, from a device's driver link.
struct DriverLink {
    std::string name;
    std::string bus;
};

std::optional<DriverLink> DriverOf(const fs::path& device) {
    std::error_code error;
    const fs::path target = fs::read_symlink(device / "driver", error);
    if (error) return std::nullopt;
    // .../bus/<bus>/drivers/<name>
    return DriverLink{target.filename().string(), target.parent_path().parent_path().filename().string()};
}

// Newer kernels put a serial-base port device between a UART and its tty;
// its driver ("port") says nothing, the one above it does.
std::string DriverName(const fs::path& device) {
    fs::path at = device;
    for (int depth = 0; depth < 4 && at.has_relative_path(); ++depth, at = at.parent_path()) {
        const auto driver = DriverOf(at);
        if (driver && driver->bus != "serial-base") return driver->name;
    }
    return {};
}

// The USB device (not its interface) is the first folder up that has idVendor.
std::optional<fs::path> UsbDeviceOf(const fs::path& device, const fs::path& sysRoot) {
    fs::path at = device;
    for (int depth = 0; depth < kMaxWalkUp && at != sysRoot && at.has_relative_path();
         ++depth, at = at.parent_path()) {
        if (Exists(at / "idVendor")) return at;
    }
    return std::nullopt;
}

// tty name -> its first /dev/serial/by-id link, in name order.
std::map<std::string, std::string> ByIdLinks(const fs::path& devRoot) {
    std::map<std::string, std::string> links;
    const fs::path folder = devRoot / "serial" / "by-id";
    std::error_code error;
    std::map<std::string, fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.emplace(it->path().filename().string(), it->path());
    for (const auto& [name, link] : entries) {
        const fs::path target = fs::read_symlink(link, error);
        if (error) continue;
        links.emplace(target.filename().string(), link.string());
    }
    return links;
}

std::string Describe(const PortInfo& port, bool usb) {
    if (!usb) return port.driver.empty() ? "serial port" : "serial port (" + port.driver + ")";
    std::string text = port.maker;
    // "FTDI" + "FTDI FT232R" would say the maker twice.
    if (!port.product.empty() && port.product.rfind(port.maker, 0) == 0) text = port.product;
    else if (!port.product.empty()) text += (text.empty() ? "" : " ") + port.product;
    if (text.empty()) text = "USB serial adapter" + (port.driver.empty() ? "" : " (" + port.driver + ")");
    return text;
}

}  // namespace

std::vector<PortInfo> ListSerialPortsUnder(const std::string& sysRoot, const std::string& devRoot) {
    const fs::path classFolder = fs::path(sysRoot) / "class" / "tty";
    std::error_code error;
    fs::directory_iterator it(classFolder, error);
    if (error) throw PortListError("cannot read " + classFolder.string() + ": " + error.message());
    std::error_code rootError;
    const fs::path realSysRoot = fs::weakly_canonical(sysRoot, rootError);
    const auto byId = ByIdLinks(devRoot);

    std::vector<PortInfo> ports;
    for (fs::directory_iterator end; it != end; it.increment(error)) {
        const fs::path ttyFolder = it->path();
        const std::string name = ttyFolder.filename().string();
        // Virtual consoles, ptys and the like have no device behind them.
        std::error_code lookError;
        const fs::path device = fs::canonical(ttyFolder / "device", lookError);
        if (lookError || NoUartBehind(ttyFolder)) continue;

        PortInfo port;
        port.path = (fs::path(devRoot) / name).string();
        port.driver = DriverName(device);
        const auto usb = UsbDeviceOf(device, realSysRoot);
        if (usb) {
            port.maker = ReadAttribute(*usb / "manufacturer");
            port.product = ReadAttribute(*usb / "product");
            port.vendorId = ReadAttribute(*usb / "idVendor");
            port.productId = ReadAttribute(*usb / "idProduct");
            port.serial = ReadAttribute(*usb / "serial");
        }
        if (const auto link = byId.find(name); link != byId.end()) port.byIdLink = link->second;
        port.description = Describe(port, usb.has_value());
        ports.push_back(std::move(port));
    }
    if (error) throw PortListError("cannot read " + classFolder.string() + ": " + error.message());
    SortPortsNaturally(ports);
    return ports;
}

std::vector<PortInfo> ListSerialPorts() { return ListSerialPortsUnder("/sys", "/dev"); }

}  // namespace zantor
