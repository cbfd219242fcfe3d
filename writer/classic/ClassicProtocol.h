// Classic boot mode on the wire, and the page frame that the SH/7706A
// monitor shares with it.
#pragma once

#include <cstdint>

namespace zantor::classic {

// Bit-rate handshake (see BitRateHandshake.h)
inline constexpr uint32_t kBurstLength = 256;   // 0x00 bytes per zero burst
inline constexpr uint8_t kRateConfirmed = 0xAA; // chip: ready for the boot program

// Boot program transfer
inline constexpr uint32_t kBootProgramSize = 2048;  // bytes sent, file padded with 0x00
inline constexpr uint8_t kBootLengthHigh = 0x08;    // 2048, high byte first, each echoed
inline constexpr uint8_t kBootLengthLow = 0x00;
inline constexpr uint32_t kBootBlockSize = 16;      // bytes per echoed block
inline constexpr uint8_t kBootAccepted = 0xAA;      // chip: boot program taken

// Page frame: 2 page-number bytes (high first) + 256 data bytes; the chip
// echoes the data and ends with a status byte.
inline constexpr uint32_t kPageSize = 256;
inline constexpr uint8_t kPageAccepted = 0x53;  // "S"

}  // namespace zantor::classic
