// What the user asked of zantor-cli.
#pragma once

#include "ModemSequence.h"
#include "VerifyMode.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zantor {

struct CliOptions {
    enum class Action { Write, Check, ListDevices, ListPorts, Help, Version, Info };
    Action action = Action::Write;
    // In the order given; several write the file into every board at once.
    std::vector<std::string> ports;
    std::optional<std::string> device;
    std::optional<std::chrono::milliseconds> readTimeout;
    std::optional<std::string> tracePath;  // every byte of the line, as text
    VerifyMode verify = VerifyMode::None;
    ModemSequences lines;  // --before and --after
    // "auto <clock>MHz" only: which of the chip's devices and clock modes.
    std::string chip;
    std::optional<uint8_t> clockMode;
    uint32_t rate = 0;  // --rate N; 0: the default
    bool maxRate = false;  // --rate max
    std::optional<uint32_t> binaryAddress;  // --address: the file is a raw binary image
    std::optional<std::string> reportPath;  // --report: a JSON line per board job
    std::string file;
};

// Fills `options`, or returns false with `error` set for a usage error.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

extern const char* const kCliUsage;
extern const char* const kCliHelp;

}  // namespace zantor
