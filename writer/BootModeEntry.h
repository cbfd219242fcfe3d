// Bringing the chip (or the board monitor) into the state in which it takes
// pages, one route per family. Each returns the status of the first failure.
#pragma once

#include "DeviceTable.h"
#include "JobReporter.h"
#include "StatusText.h"
#include "TComport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zantor {

// Zero bursts until the chip answers 0x00, then 0x55 for the family's answer.
bool BitRateHandshake(TComport& port, uint32_t burstLength, uint8_t confirmAnswer);

// Handshake, transfer of the 2048-byte boot program, and the reopen at the
// fast rate.
StageResult EnterClassicBootMode(TComport& port, const DeviceRow& device,
                                 const std::vector<uint8_t>& bootProgram, JobReporter& reporter);

// Handshake and the inquiry/selection command series, which raises the rate.
StageResult EnterInquiryBootMode(TComport& port, const DeviceRow& device,
                                 const std::string& processor, JobReporter& reporter);

// The monitor check and the flash erase with progress.
StageResult EnterMonitorMode(TComport& port, JobReporter& reporter);

}  // namespace zantor
