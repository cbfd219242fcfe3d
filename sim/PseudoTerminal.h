// The simulator's end of a pseudo-terminal. The host opens the other end (the
// slave) as if it were a serial port.
#pragma once

#include "LineRate.h"
#include "UniqueFd.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <termios.h>

namespace zantor::sim {

class PseudoTerminal {
public:
    // Throws SimFailure when the system gives no pseudo-terminal.
    PseudoTerminal();

    const std::string& SlavePath() const { return slavePath_; }
    int Fd() const { return master_.Get(); }

    // What a zero-time poll of our end shows.
    struct Probe {
        bool data = false;       // bytes from the host are waiting
        bool hostAbsent = true;  // no process holds the slave open
    };
    Probe Look() const;

    // > 0 bytes read; 0 nothing waiting; -1 the host has closed and nothing is left.
    long Read(uint8_t* dst, std::size_t max);
    // False when the host is gone or the bytes could not leave before the deadline.
    bool Write(const uint8_t* src, std::size_t count, std::chrono::steady_clock::time_point deadline);

    // The line settings the host gave the slave (one termios serves both ends).
    termios Settings() const;
    // The rates the host set, whichever way it set them.
    LineRates Rates() const;
    // The settings before any host came: a host that sets up the line and
    // leaves before the chip looks still leaves them changed.
    const termios& SettingsAtStart() const { return atStart_; }

    // As an unplugged adapter: the host's reads and writes fail from now on.
    void HangUp() { master_.Reset(); }

private:
    UniqueFd master_;
    std::string slavePath_;
    termios atStart_{};
};

}  // namespace zantor::sim
