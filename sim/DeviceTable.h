// The devices the simulator can play, one row each, and an H8/3069F at any
// clock it can run at, named "H8/3069F <clock>MHz".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zantor::sim {

struct ChipProfile;

enum class Family { Classic, Inquiry, Monitor };

struct DeviceProfile {
    std::string name;    // exactly as the host names it
    Family family;
    uint32_t clockHz;    // inquiry family only; 0 otherwise
    int rateMultiplier;  // 1 where the rate never changes
    int openingRate;     // bit/s at which the host opens the line
    // A chip that says what it is (--profile): played from this description.
    std::shared_ptr<const ChipProfile> described = nullptr;
};

std::span<const DeviceProfile> Devices();
// A row (compared whole and exactly) or an H8/3069F at the clock named;
// nullopt, with `why` given a reason, when it is neither.
std::optional<DeviceProfile> FindDevice(std::string_view name, std::string* why = nullptr);
std::string_view FamilyName(Family family);

inline int WritingRate(const DeviceProfile& device) {
    return device.openingRate * device.rateMultiplier;
}

}  // namespace zantor::sim
