// The zero-burst handshake by which classic and inquiry chips find the
// host's bit rate.
#pragma once

#include "Faults.h"
#include "HostLine.h"

#include <cstddef>
#include <cstdint>

namespace zantor::sim {

struct HandshakeBytes {
    std::size_t burstLength;  // 0x00 bytes in one burst
    uint8_t answerToU;        // the chip's reply to 0x55
};

void PlayBitRateHandshake(HostLine& line, const HandshakeBytes& family, const Faults& faults);

}  // namespace zantor::sim
