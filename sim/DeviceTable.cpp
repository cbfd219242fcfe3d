#include "DeviceTable.h"

namespace zantor::sim {

namespace {

constexpr DeviceProfile kDevices[] = {
    // name               family           MHz  mult  opened at
    {"H8/3069F 20MHz", Family::Inquiry, 20, 3, 19200},
    {"H8/3069F 25MHz", Family::Inquiry, 25, 6, 19200},
    {"H8/3068F", Family::Classic, 0, 6, 19200},
    {"SH/7145F", Family::Classic, 0, 6, 19200},
    {"SH/7045F", Family::Classic, 0, 6, 19200},
    {"H8/3052F", Family::Classic, 0, 6, 19200},
    {"SH/7706A", Family::Monitor, 0, 1, 115200},
};

}  // namespace

std::span<const DeviceProfile> Devices() { return kDevices; }

const DeviceProfile* FindDevice(std::string_view name) {
    for (const auto& device : kDevices)
        if (device.name == name) return &device;
    return nullptr;
}

std::string_view FamilyName(Family family) {
    switch (family) {
    case Family::Classic: return "classic boot mode";
    case Family::Inquiry: return "inquiry/selection boot mode";
    case Family::Monitor: return "monitor mode";
    }
    return "";
}

}  // namespace zantor::sim
