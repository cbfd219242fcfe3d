// The server's side of the COM-PORT-OPTION commands: each one applied to the
// serial device (here the pseudo-terminal's host end) as ser2net applies it,
// and answered with code + 100 and the value in effect afterwards.
#pragma once

#include "ModemLines.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zantor::sim {

class ComPortControl {
public:
    ComPortControl(int deviceFd, ModemLines& lines) : fd_(deviceFd), lines_(lines) {}

    struct Reply {
        std::vector<uint8_t> answer;  // subnegotiation payload; empty: nothing to answer
        bool purgeReceived = false;   // drop what the device sent and the client has not got
        bool purgeTransmit = false;   // drop what the client sent and the device has not got
    };
    // `command` is the payload after the option byte. A command of the wrong
    // length, or one only a server sends, gets no answer.
    Reply Handle(std::span<const uint8_t> command);

private:
    std::vector<uint8_t> BaudRate(std::span<const uint8_t> value);
    uint8_t DataSize(uint8_t value);
    uint8_t Parity(uint8_t value);
    uint8_t StopSize(uint8_t value);
    std::optional<uint8_t> Control(uint8_t value);

    int fd_;
    ModemLines& lines_;
};

}  // namespace zantor::sim
