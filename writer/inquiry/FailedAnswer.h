// How an inquiry-mode command's answer went wrong, kept as data so that the
// family can say why in the diagnostics while the status text stays short.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zantor::inquiry {

struct FailedAnswer {
    enum class Kind {
        None,            // the command was answered as it should be
        Missing,         // nothing, or not all of the answer, within the time-out
        Refused,         // the error byte (command | 0x80), then an error code
        CodeMissing,     // the error byte without its error code
        WrongByte,       // another byte where the answer belonged
        BadChecksum,     // an inquiry answer whose bytes do not sum to 0
        NoTargetDevice,  // a device list without the product
        NoProgramUnit,   // a unit of 0, or too few bytes for one
        RateNotTaken,    // the chip took the new bit rate, our port did not
    };
    Kind kind = Kind::None;
    uint8_t command = 0;
    uint8_t byte = 0;      // Refused: the error code; WrongByte: the byte that came
    uint8_t expected = 0;  // WrongByte: the byte that was due
    // Missing: bytes of the answer that came; NoProgramUnit: its data bytes;
    // Refused and WrongByte: how many tries ended so; RateNotTaken: the rate.
    uint32_t count = 0;

    bool Failed() const { return kind != Kind::None; }
};

// The command in words ("new bit rate"), or its hex value.
std::string CommandName(uint8_t command);

// What the chip's error code stands for; nullptr for a code it does not define.
const char* ErrorCodeName(uint8_t code);

// One line for the diagnostics; `subject` replaces the command's name when a
// frame needs more than that (its address).
std::string Explain(const FailedAnswer& failure, std::string_view subject = {});

}  // namespace zantor::inquiry
