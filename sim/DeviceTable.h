// The devices the simulator can play, one row each.
#pragma once

#include <span>
#include <string_view>

namespace zantor::sim {

enum class Family { Classic, Inquiry, Monitor };

struct DeviceProfile {
    std::string_view name;  // exactly as the host names it
    Family family;
    int clockMhz;        // inquiry family only; 0 otherwise
    int rateMultiplier;  // 1 where the rate never changes
    int openingRate;     // bit/s at which the host opens the line
};

std::span<const DeviceProfile> Devices();
// Null when the name is not one of the devices (compared whole and exactly).
const DeviceProfile* FindDevice(std::string_view name);
std::string_view FamilyName(Family family);

inline int WritingRate(const DeviceProfile& device) {
    return device.openingRate * device.rateMultiplier;
}

}  // namespace zantor::sim
