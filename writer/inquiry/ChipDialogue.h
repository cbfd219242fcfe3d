// The inquiry/selection dialogue with any chip of the boot mode: the
// handshake, then device, clock mode, ratios and bit rate chosen from what
// the chip says, then its areas and unit read. Nothing is erased here.
#pragma once

#include "BitRateRule.h"
#include "ChipDescription.h"
#include "FailedAnswer.h"
#include "SerialPort.h"
#include "StatusText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zantor::inquiry {

// What the user may choose beyond the clock.
struct ChipChoices {
    std::string chip;                  // a device code or product name; empty: the only device
    std::optional<uint8_t> clockMode;  // empty: the first the chip lists
    uint32_t rate = 0;                 // bit/s asked for; 0: the highest standard rate
    bool maxRate = false;              // the fastest adapter rate within 1 % at the chip
};

// What the dialogue chose.
struct ChipSettings {
    DeviceEntry device;
    uint8_t clockMode = 0;
    std::vector<int8_t> ratios;  // one per clock type
    uint32_t peripheralHz = 0;   // the last clock type's frequency
    uint32_t rate = 0;           // bit/s
    RateSetting setting;
};

class ChipDialogue {
public:
    ChipDialogue(SerialPort& port, uint32_t inputHz, ChipChoices choices)
        : port_(port), inputHz_(inputHz), choices_(std::move(choices)) {}

    // Every step up to the programming unit; false at the first failure,
    // with Status() and Why() saying which and why. What was read by then
    // stays readable.
    bool Run();

    const ChipDescription& Chip() const { return chip_; }
    // The device is set once the chip has taken it, whatever fails later.
    const ChipSettings& Settings() const { return settings_; }
    Status FailedStatus() const { return status_; }
    const std::string& Why() const { return why_; }

private:
    bool Handshake();
    bool SelectDevice();
    bool SelectClockMode();
    bool ReadClockTypes();
    bool ChooseRatios();
    bool SetBitRate();
    bool ChooseAskedRate();
    bool ReadAreasAndUnit();

    // Sends a one-byte inquiry and reads its answer's data; the size field
    // of `26` takes two bytes.
    bool Inquire(uint8_t command, std::vector<uint8_t>& data, Status status);
    // Sends a selection frame and reads its ACK.
    bool Select(const std::vector<uint8_t>& frame, Status status);
    bool Fail(Status status, std::string why);
    bool FailAnswer(Status status, const FailedAnswer& answer);

    SerialPort& port_;
    uint32_t inputHz_;
    ChipChoices choices_;
    ChipDescription chip_;
    ChipSettings settings_;
    Status status_ = Status::WriteDataFailed;
    std::string why_;
    FailedAnswer lastAnswer_;
};

// The frame of a command with data: command, size, data, checksum.
std::vector<uint8_t> CommandFrame(uint8_t command, const std::vector<uint8_t>& data);

// "20 MHz", "14.7456 MHz"
std::string MegahertzText(uint32_t hz);

}  // namespace zantor::inquiry
