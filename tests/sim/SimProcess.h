// A zantor-sim child process for one test: started with arguments, its line's
// path read from its first output line, and always gone when the object is.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zantor::simtest {

class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args);
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    // Empty when the simulator printed no line within the bound.
    const std::string& LinePath() const { return linePath_; }
    // The exit code, or nullopt when it has not exited within the bound.
    std::optional<int> WaitExit(std::chrono::milliseconds bound);
    // Sends `signal` to the simulator while it runs.
    void Signal(int signal);
    // Everything written to stderr so far.
    std::string Stderr();

private:
    void ReadFirstLine(std::chrono::milliseconds bound);

    pid_t pid_ = -1;
    std::optional<int> exitCode_;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string linePath_;
    std::string errText_;
};

}  // namespace zantor::simtest
