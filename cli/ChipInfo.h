// zantor-cli --info: what a chip of the inquiry/selection boot mode says
// about itself, and what a write would choose at the clock named. Nothing is
// erased: the dialogue ends before the erase command.
#pragma once

#include "TraceFile.h"
#include "inquiry/ChipDialogue.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zantor {

struct DeviceRow;

// The lines printed for what the chip answered; those it did not answer
// are left out.
std::vector<std::string> ChipInfoLines(const inquiry::ChipDescription& chip, const inquiry::ChipSettings& settings,
                                       uint32_t inputHz);

// Runs the dialogue on `portName` and prints; the exit status.
int ShowChipInfo(const DeviceRow& row, const std::string& portName, std::chrono::milliseconds readTimeout,
                 const std::shared_ptr<TraceFile>& trace);

}  // namespace zantor
