// Small exchanges on the port that every protocol family uses.
#pragma once

#include "SerialPort.h"

#include <cstdint>

namespace zantor {

inline void SendByte(SerialPort& port, uint8_t byte) { port.Write(&byte, 1); }

// False when nothing came: a stale buffer is never taken for an answer.
inline bool ReceiveByte(SerialPort& port, uint8_t& byte) {
    uint8_t got = 0;
    if (port.ReadBytes(&got, 1) != 1) return false;
    byte = got;
    return true;
}

// Sends one byte and reads the one-byte answer.
inline bool ExchangeByte(SerialPort& port, uint8_t byte, uint8_t& answer) {
    SendByte(port, byte);
    return ReceiveByte(port, answer);
}

}  // namespace zantor
