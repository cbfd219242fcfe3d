// The serial ports of this machine and what each one is, so that a user can
// tell which port an adapter is. Each operating system has its own lister.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace zantor {

struct PortInfo {
    // What a port name may be: "/dev/ttyUSB0", "COM3".
    std::string path;
    // A short human text: maker and product of an adapter, else the kind.
    std::string description;
    // USB adapters only; empty where the adapter does not say.
    std::string maker;
    std::string product;
    std::string vendorId;   // four hex digits
    std::string productId;  // four hex digits
    std::string serial;
    // A name that stays the same whichever port the adapter lands on.
    std::string byIdLink;
    std::string driver;
};

// The system's list cannot be read at all (no sysfs, no registry key).
class PortListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every serial port present now, in natural order of their paths
// (ttyS2 before ttyS10). Throws PortListError.
std::vector<PortInfo> ListSerialPorts();

// "/dev/ttyUSB0  FTDI FT232R USB UART [0403:6001] serial A50285BI (by-id ...)":
// the path first and alone up to the first blank, for scripts.
std::string FormatPortLine(const PortInfo& port);

// Orders by path, runs of digits compared as numbers.
void SortPortsNaturally(std::vector<PortInfo>& ports);
bool NaturalLess(const std::string& left, const std::string& right);

}  // namespace zantor
