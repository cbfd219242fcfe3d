// Classic boot mode (H8/3052F, H8/3068F, SH/7045F, SH/7145F): a boot program
// sent into the chip, then 256-byte page frames that the chip echoes.
#pragma once

#include "DeviceTable.h"
#include "ProtocolFamily.h"

namespace zantor {

extern const ProtocolFamily kClassicFamily;

// Handshake, transfer of the 2048-byte boot program, and the reopen at the
// fast rate.
StageResult EnterClassicBootMode(SerialPort& port, const DeviceRow& device,
                                 const std::vector<uint8_t>& bootProgram, JobReporter& reporter);

// Every marked page as a page frame; the SH/7706A monitor takes them too.
StageResult SendPageFrames(SerialPort& port, const FlashImage& image, JobReporter& reporter);

}  // namespace zantor
