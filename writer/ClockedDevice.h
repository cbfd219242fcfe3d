// An H8/3069F named with its own crystal, "H8/3069F <clock>MHz", for clocks
// the device table has no row for. The clock is MHz with up to four decimals
// (so 14.7456 and 24.576 crystals can be named exactly), from 2 MHz to the
// chip's 25 MHz; the rate multiplier is the largest that the chip can meet
// at that clock.
#pragma once

#include "DeviceTable.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zantor {

inline constexpr uint32_t kLowestClockHz = 2'000'000;
inline constexpr uint32_t kHighestClockHz = 25'000'000;
inline constexpr char kClockedNameExample[] = "\"H8/3069F 16MHz\", \"H8/3069F 24.576MHz\"";

// True for "H8/3069F " followed by anything: such a name is taken as a clock,
// right or wrong.
bool IsClockedName(const std::string& name);

// The clock of "H8/3069F <clock>MHz" in Hz, or nullopt with `why` set.
std::optional<uint32_t> ParseClockedName(const std::string& name, std::string& why);

// The clock of `name` in Hz from the text after its first `prefixLength`
// characters ("<clock>MHz"), or nullopt with `why` naming `examples`.
std::optional<uint32_t> ParseClockAfter(const std::string& name, std::size_t prefixLength, const char* examples,
                                        std::string& why);

// A row for that name, kept for the rest of the program (one per distinct
// name, so a job's pointer never dangles): `like` (a table row of the same
// chip) with this clock and its multiplier. Null with `why` set when the name
// is not of the form or the chip cannot be served at that clock.
const DeviceRow* FindClockedDevice(const std::string& name, const DeviceRow& like, std::string& why);

}  // namespace zantor
