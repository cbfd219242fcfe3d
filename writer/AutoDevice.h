// "auto <clock>MHz": any chip of the inquiry/selection boot mode, asked what
// it is. The clock is the chip's input clock (crystal or external), written
// as for "H8/3069F <clock>MHz"; "auto" in any case.
#pragma once

#include "DeviceTable.h"
#include "inquiry/ChipDialogue.h"

#include <cstdint>
#include <string>

namespace zantor {

inline constexpr uint32_t kLowestAutoClockHz = 1'000'000;
inline constexpr uint32_t kHighestAutoClockHz = 100'000'000;
inline constexpr char kAutoNameExample[] = "\"auto 20MHz\", \"auto 12.288MHz\"";
// The form a device list shows and a window's device box offers to edit.
inline constexpr char kAutoNameForm[] = "auto <clock>MHz";
inline constexpr char kAutoNameEntry[] = "auto 20MHz";

// True for "auto " (any case) followed by anything.
bool IsAutoName(const std::string& name);

// A row for that name, kept for the rest of the program. Null with `why`
// set when the name is not of the form or its clock is out of range.
const DeviceRow* FindAutoDevice(const std::string& name, std::string& why);

// The same row with the user's choices of device and clock mode, kept as
// long as the program runs.
const DeviceRow* WithChipChoices(const DeviceRow& row, const inquiry::ChipChoices& choices);

}  // namespace zantor
