// The command line of zantor-sim.
#pragma once

#include "AdapterModels.h"
#include "BoardWiring.h"
#include "DeviceTable.h"
#include "Faults.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zantor::sim {

struct SimOptions {
    std::optional<DeviceProfile> device;
    std::string linkPath;   // empty: no symbolic link
    std::string imagePath;  // empty: the image is not saved
    std::string statsPath;  // empty: no stats file
    bool pace = false;
    const AdapterModel* adapter = &DefaultAdapter();
    std::chrono::seconds wait{60};
    std::optional<uint16_t> rfc2217Port;  // serve the line on 127.0.0.1 at this port (0: any free one)
    std::optional<BoardWiring> wiring;    // the chip's reset and mode pins on the client's DTR and RTS
    Faults faults;
};

struct ParsedCommandLine {
    enum class Outcome { Run, Help, UsageError };
    Outcome outcome = Outcome::UsageError;
    SimOptions options;
    std::string error;  // for UsageError: one line saying what was wrong
};

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);
std::string HelpText();
std::string UsageLine();

}  // namespace zantor::sim
