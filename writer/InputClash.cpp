#include "InputClash.h"

#include "Platform.h"
#include "SerialLine.h"

namespace zantor {

std::vector<InputFile> JobInputs(const std::string& programPath, const std::string& bootProgramPath,
                                 const std::vector<std::string>& ports, const std::string& settingsPath) {
    std::vector<InputFile> inputs{{programPath, "the file to write"}, {bootProgramPath, "the boot program file"}};
    for (const std::string& port : ports)
        if (!IsNetworkPortName(port)) inputs.push_back({DevicePathForPortName(port), "the port " + port});
    inputs.push_back({settingsPath, "the settings file"});
    return inputs;
}

std::string OverwrittenInput(const std::string& output, const std::vector<InputFile>& inputs) {
    for (const InputFile& input : inputs)
        if (!input.path.empty() && SameFile(output, input.path)) return input.role;
    return {};
}

}  // namespace zantor
