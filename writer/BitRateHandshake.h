// The bit-rate handshake that the classic and the inquiry/selection boot
// modes share: zero bursts until the chip has measured the rate, then "U".
#pragma once

#include "SerialPort.h"

#include <cstdint>

namespace zantor {

namespace handshake {
inline constexpr int kMaxBursts = 6;            // the sixth burst fails whatever comes back
inline constexpr uint8_t kBurstAnswer = 0x00;   // chip: rate measured
inline constexpr uint8_t kRateConfirm = 0x55;   // host: "U"
}  // namespace handshake

// Zero bursts of `burstLength` until the chip answers 0x00, then 0x55 for the
// family's `confirmAnswer`.
bool BitRateHandshake(SerialPort& port, uint32_t burstLength, uint8_t confirmAnswer);

}  // namespace zantor
