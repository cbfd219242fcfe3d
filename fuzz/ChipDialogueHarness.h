// An "auto <clock>MHz" job against a chip of the inquiry/selection boot mode
// whose self-description (devices, clock modes, ratios, ranges, areas, unit)
// and whose way of answering each command come from a byte string. The chip
// checks every frame the host sends as the manuals' chips do; the harness
// then checks what the job may claim.
#pragma once

#include "VerifyMode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zantor::fuzz {

// What a fuzz input stands for; Encode and Decode turn one into the other
// (Decode takes any bytes, wrapping counts into their limits).
struct FuzzChip {
    struct Device {
        std::string code;  // 4 characters
        std::string name;  // up to 15
    };
    struct Clock {
        std::vector<int8_t> ratios;  // up to 4
        uint16_t minCentiMHz = 0;
        uint16_t maxCentiMHz = 0;
    };
    using Range = std::pair<uint32_t, uint32_t>;  // first, last

    // verify = pick % 3; input clock = kChipClocksHz[pick / 3 % 6];
    // --chip = none, "7058" or "HD64F7058" by pick / 18 % 3.
    uint8_t pick = 0;
    std::vector<Device> devices;  // up to 3 of each list
    bool countedModes = true;
    std::vector<uint8_t> modes;
    std::vector<Clock> clocks;
    std::vector<Range> userBootAreas;
    std::vector<Range> userAreas;
    std::vector<Range> blocks;
    uint16_t unit = 0;
    // One byte per answer, in turn (see the answer kinds in the .cpp); when
    // they run out, every answer is the right one.
    std::vector<uint8_t> behaviour;
};

inline constexpr uint32_t kChipClocksHz[] = {8'000'000, 10'000'000, 12'288'000, 16'000'000, 20'000'000, 25'000'000};

std::vector<uint8_t> Encode(const FuzzChip& described);
FuzzChip Decode(const uint8_t* data, std::size_t size);

// The pick byte for a verify mode, one of kChipClocksHz and a --chip choice.
uint8_t ChipPick(VerifyMode verify, std::size_t clockIndex, std::size_t chipChoice = 0);

struct ChipJobRecord {
    std::vector<std::string> shown;
    std::vector<std::string> diagnostics;
    std::vector<std::string> violations;  // broken while the job ran
    bool succeeded = false;
};

ChipJobRecord RunChipJob(const uint8_t* data, std::size_t size);
// Empty when the record keeps every property, else the first one broken.
std::string ChipViolation(const ChipJobRecord& record);

// The S-record file every job writes: data below and above 0x80000, up to
// the last byte of 1 MB.
std::string ChipFileText();

}  // namespace zantor::fuzz
