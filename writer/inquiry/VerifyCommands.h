// The H8/3069F's read-back exchanges after the end frame. What the chip
// answers is outside input: only what was asked for is ever read or kept,
// whatever its size fields claim.
#pragma once

#include "SerialPort.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace zantor {

class VerifyCommands {
public:
    explicit VerifyCommands(SerialPort& port) : port_(port) {}

    // The chip's sum of the user MAT; empty, with `problem` saying why, when
    // the answer is missing, refused or malformed.
    std::optional<uint32_t> UserMatSum(std::string& problem);

    // Fills `into` from the user MAT at `address`. `received(count)` runs
    // after each piece of the data, with the bytes received so far. False,
    // with `problem`, for a refusal, a wrong size field, a missing byte or a
    // wrong checksum.
    bool ReadUserMat(uint32_t address, std::span<uint8_t> into, const std::function<void(std::size_t)>& received,
                     std::string& problem);

private:
    bool ReadExactly(std::span<uint8_t> into);
    // An unexpected first byte in hex, with the error code that follows an
    // error byte (or alone when none came).
    std::string Refusal(uint8_t first);

    SerialPort& port_;
};

}  // namespace zantor
