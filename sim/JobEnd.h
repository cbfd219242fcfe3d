// The ways one simulated write job can end. The chip logic throws them from
// deep inside an exchange; the job runner turns each into an exit code.
#pragma once

#include <stdexcept>
#include <string>

namespace zantor::sim {

// The host closed the line between frames: the normal end of every job, and
// also how a correct host leaves after a failure.
struct HostClosed {
    std::string note;  // empty, or why the close was taken as the end
};

// The host broke the protocol; what() names the stage and the bytes.
class ProtocolViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The host never opened the line, or fell silent for the whole wait.
class HostAway : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The simulator itself could not go on (pseudo-terminal, signal, file).
class SimFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A wired board's reset went active while the chip served the host.
struct ChipReset {};

// Fault injection reached its byte count.
struct StopAnswering {};
struct PullThePlug {};

}  // namespace zantor::sim
