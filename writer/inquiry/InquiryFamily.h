// The H8/3069F's inquiry/selection boot mode: the chip's own command set
// selects device, clock mode and rate, then takes 128-byte programming frames.
#pragma once

#include "DeviceTable.h"
#include "ProtocolFamily.h"

#include <array>

namespace zantor {

extern const ProtocolFamily kInquiryFamily;

// Handshake and the inquiry/selection command series, which raises the rate.
StageResult EnterInquiryBootMode(SerialPort& port, const DeviceRow& device, JobReporter& reporter);

// Two programming frames per marked page, then the end frame.
StageResult SendProgrammingFrames(SerialPort& port, const FlashImage& image, JobReporter& reporter);

// The 134-byte programming frame for half `half` (0 or 1) of page `page`.
std::array<uint8_t, 134> ProgrammingFrame(const FlashImage& image, uint32_t page, uint32_t half);

}  // namespace zantor
