// One simulator run for a test: a scratch folder for the image and link, the
// child process, and cleanup of both.
#pragma once

#include "SimProcess.h"
#include "TestHost.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zantor::simtest {

class SimRun {
public:
    // Adds --device; --image, --stats and (without --rfc2217) --link in the
    // scratch folder; --wait 5 unless given.
    SimRun(const std::string& device, std::vector<std::string> extra = {});
    SimRun(const SimRun&) = delete;
    SimRun& operator=(const SimRun&) = delete;
    ~SimRun();

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path LinkPath() const { return dir_ / "line"; }
    std::filesystem::path StatsPath() const { return dir_ / "stats.txt"; }
    SimProcess& Process() { return *process_; }
    const std::string& LinePath() const { return process_->LinePath(); }
    Bytes Image() const;
    // The stats file's lines by name; empty when there is no file.
    std::map<std::string, std::string> Stats() const;

private:
    std::filesystem::path dir_;
    std::filesystem::path image_;
    std::unique_ptr<SimProcess> process_;
};

// One figure of SimRun::Stats(); -1 when missing or "-".
inline double Number(const std::map<std::string, std::string>& stats, const std::string& name) {
    const auto found = stats.find(name);
    return found == stats.end() || found->second == "-" ? -1 : std::stod(found->second);
}

// Offset of the first difference, or -1 when equal; a 512 KiB mismatch
// would drown the log.
long FirstDifference(const Bytes& a, const Bytes& b);

}  // namespace zantor::simtest
