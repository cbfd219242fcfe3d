// The rate of the host's line as the kernel keeps it, in bit/s: a host may
// set any rate (termios2), not only those with a Bxxxx constant. Apart from
// LineSettings: termios2 clashes with <termios.h>.
#pragma once

#include <optional>

namespace zantor::sim {

struct LineRates {
    long output = 0;
    long input = 0;
};

// Nullopt when `fd` is no terminal.
std::optional<LineRates> ReadLineRates(int fd);

// Both directions of `fd` to `rate` bit/s; false when the line refuses.
bool SetLineRate(int fd, long rate);

}  // namespace zantor::sim
