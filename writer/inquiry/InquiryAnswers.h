// The data of each inquiry answer read into the chip description. The
// answers are outside input: a field that does not fit the answer's size, or
// a value no chip can mean, is refused with the reason, before anything is
// erased.
#pragma once

#include "ChipDescription.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zantor::inquiry {

using AnswerData = std::span<const uint8_t>;

// `20`: the supported devices.
std::optional<std::vector<DeviceEntry>> ParseDevices(AnswerData data, std::string& why);

// `21`: the manuals show the clock modes with a count byte first and
// without one. Both readings that the data allows, the counted one first.
struct ClockModeReadings {
    std::optional<std::vector<uint8_t>> counted;  // [n, mode x n]
    std::vector<uint8_t> plain;                   // [mode...]
};
ClockModeReadings ParseClockModes(AnswerData data);

// `22`: ratios per clock type.
std::optional<std::vector<std::vector<int8_t>>> ParseRatios(AnswerData data, std::string& why);

// `23`: one operating frequency range per clock type, MHz x 100.
struct FrequencyRange {
    uint16_t minCentiMHz = 0;
    uint16_t maxCentiMHz = 0;
};
std::optional<std::vector<FrequencyRange>> ParseFrequencies(AnswerData data, std::string& why);

// `24`, `25`, `26`: address ranges, none overlapping another. `allowNone`:
// a chip may have no user boot area, but never no user area or block.
std::optional<std::vector<AddressRange>> ParseAreas(AnswerData data, bool allowNone, std::string& why);

// `27`: the programming unit, 128 or 256 bytes.
std::optional<uint32_t> ParseUnit(AnswerData data, std::string& why);

// "0x00000000-0x0003FFFF"
std::string RangeText(const AddressRange& range);

}  // namespace zantor::inquiry
