// A file the program writes (a trace, a report) must never be one it reads:
// opening it for writing would empty the user's firmware or write into a port.
#pragma once

#include <string>
#include <vector>

namespace zantor {

struct InputFile {
    std::string path;
    std::string role;  // "the file to write", "the port ttyUSB0", ...
};

// What a job reads: its program file, its boot program file, each local
// port and, when given, the settings file.
std::vector<InputFile> JobInputs(const std::string& programPath, const std::string& bootProgramPath,
                                 const std::vector<std::string>& ports, const std::string& settingsPath = {});

// The role of the input that writing `output` would overwrite, compared by
// identity (device and inode), not by name; empty when there is none.
std::string OverwrittenInput(const std::string& output, const std::vector<InputFile>& inputs);

}  // namespace zantor
