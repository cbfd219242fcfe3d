// The H8/3069F's inquiry/selection commands, one exchange each. Every method
// reports by its result; the caller chooses the status text.
#pragma once

#include "SerialPort.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zantor {

class InquiryCommands {
public:
    InquiryCommands(SerialPort& port, std::string processor)
        : Port(port), Processor(std::move(processor)) {}

    // The device code of the "HD64F3069" entry, or empty.
    std::string QueryDevice();
    bool SelectDevice(const std::string& code);
    bool QueryClockMode();
    bool SelectClockMode();
    // Raises the port to its rate times `multiplier` once the chip agrees.
    bool SetBitRate(int32_t multiplier, uint16_t clock);
    bool SendCommand(uint8_t command);
    bool QueryUserArea();
    // The programming unit, or 0.
    uint32_t QueryProgramUnit();

private:
    // Reads size, data and checksum of an inquiry answer whose response byte
    // has been read; false when a byte is missing or the sum is not 0.
    bool ReadAnswer(uint8_t response, std::vector<uint8_t>& data, bool testChecksum = true);
    void SendFrame(const uint8_t* bytes, std::size_t count);
    // After a non-ACK answer one error-code byte follows.
    bool AcknowledgedWithErrorCode();

    SerialPort& Port;
    std::string Processor;
};

}  // namespace zantor
