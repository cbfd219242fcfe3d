// What a chip of the inquiry/selection boot mode says about itself, read
// from its inquiry answers into one plain value that the rest of the job
// uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zantor::inquiry {

struct DeviceEntry {
    std::string code;  // 4 characters, sent back as they came
    std::string name;  // the product name, e.g. "HD64F2378"
};

// Inclusive at both ends, as the chip reports it.
struct AddressRange {
    uint32_t first = 0;
    uint32_t last = 0;

    uint64_t Size() const { return uint64_t{last} - first + 1; }
    bool Contains(uint32_t address) const { return address >= first && address <= last; }
    bool operator==(const AddressRange&) const = default;
};

// A clock of the chip (system, peripheral, ...): the ratios it takes from
// the input clock and the range it must run in.
struct ClockType {
    std::vector<int8_t> ratios;  // positive multiplies, negative divides
    uint16_t minCentiMHz = 0;    // MHz x 100
    uint16_t maxCentiMHz = 0;
};

struct ChipDescription {
    std::vector<DeviceEntry> devices;
    std::vector<uint8_t> clockModes;  // empty: the chip has none to choose
    std::vector<ClockType> clockTypes;
    std::vector<AddressRange> userBootAreas;
    std::vector<AddressRange> userAreas;
    std::vector<AddressRange> eraseBlocks;
    uint32_t unit = 0;  // bytes a programming frame carries
};

// The input clock times a ratio in Hz (a negative ratio divides).
uint32_t ClockTimesRatio(uint32_t inputHz, int8_t ratio);

}  // namespace zantor::inquiry
