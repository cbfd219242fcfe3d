#include "DeviceTable.h"

namespace zantor {

const DeviceRow* FindDevice(const std::string& name) {
    for (const auto& row : kDevices)
        if (name == row.name) return &row;
    return nullptr;
}

const DeviceRow* FindProfile(const std::string& name) {
    const DeviceRow* row = FindDevice(name);
    return row && row->family != Family::None ? row : nullptr;
}

}  // namespace zantor
