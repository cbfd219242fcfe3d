// A chip of the inquiry/selection boot mode described by a small text file:
// what it answers to each inquiry, and the limits it checks the host by.
//
//   device F237 HD64F2378          one line per device the chip lists
//   clock-modes counted 0          "counted": [n, mode...]; "plain": [mode...]
//   input 8 20                     the input clock's range in MHz
//   clock 4 2 1 in 8 35            one line per clock type: ratios (a
//   clock 2 1 in 8 35                negative one divides), then its range
//   user-boot-area 0x0 0x3FFF      any number of each, first and last address
//   user-area 0x0 0x7FFFF
//   block 0x0 0xFFF
//   unit 128
//   erase-ms 100
//   program-us 1000                from a unit's last byte to its answer
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zantor::sim {

struct ChipProfile {
    struct Device {
        std::string code;  // 4 characters
        std::string name;
    };
    struct ClockType {
        std::vector<int8_t> ratios;
        uint16_t minCentiMHz = 0;
        uint16_t maxCentiMHz = 0;
    };
    struct Range {
        uint32_t first = 0;
        uint32_t last = 0;
    };

    std::vector<Device> devices;
    bool countedClockModes = true;
    std::vector<uint8_t> clockModes;
    uint16_t inputMinCentiMHz = 0;
    uint16_t inputMaxCentiMHz = 0;
    std::vector<ClockType> clockTypes;
    std::vector<Range> userBootAreas;
    std::vector<Range> userAreas;
    std::vector<Range> blocks;
    uint16_t unit = 128;
    uint32_t eraseMs = 0;
    // The chip answers a unit once it is in the flash, not when it has the bytes.
    uint32_t programUs = 0;
};

// Null, with `why` naming the line, when the file cannot be read or a line
// is not of the form above.
std::shared_ptr<const ChipProfile> ReadChipProfile(const std::string& path, std::string& why);

// The flash the chip needs: `least`, or more when a user area ends higher.
uint32_t FlashSize(const ChipProfile& profile, uint32_t least);

}  // namespace zantor::sim
