// The H8/3069F's inquiry/selection commands, one exchange each. Every method
// reports by its result and keeps why it failed; the caller chooses the
// status text and says why.
#pragma once

#include "FailedAnswer.h"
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

    // Why the last command that failed did.
    const inquiry::FailedAnswer& Failure() const { return failure_; }

private:
    // Reads size, data and checksum of an inquiry answer whose response byte
    // has been read; false when a byte is missing or the sum is not 0.
    bool ReadAnswer(uint8_t response, std::vector<uint8_t>& data, bool testChecksum = true);
    void SendFrame(const uint8_t* bytes, std::size_t count);
    // After a non-ACK answer one error-code byte follows.
    bool AcknowledgedWithErrorCode();
    // Sends a one-byte command and reads the first byte of its answer.
    bool Ask(uint8_t command, uint8_t& first);
    // True when `first` is the inquiry's response byte; an error byte brings
    // its code along.
    bool ExpectResponse(uint8_t first, uint8_t response);
    // Keeps `failure` as the reason; always false.
    bool Fail(const inquiry::FailedAnswer& failure);

    SerialPort& Port;
    std::string Processor;
    uint8_t command_ = 0;  // whose answer is awaited
    inquiry::FailedAnswer failure_;
};

// Reads the ACK to `command`: an error byte (command | 0x80) brings its error
// code along, any other byte comes alone. Kind::None when the ACK came.
inquiry::FailedAnswer ReadAcknowledgement(SerialPort& port, uint8_t command);

}  // namespace zantor
