// What the host's line settings must be, read back from the pseudo-terminal.
#pragma once

#include <string>
#include <termios.h>

namespace zantor::sim {

// Bit/s of the output speed; 0 for a speed this table does not know.
int BitRateOf(const termios& settings);

// The speed constant for `rate` bit/s; B0 for a rate this table does not know.
speed_t SpeedOf(int rate);

// Empty when both directions run at `expected` bit/s; otherwise what is wrong.
std::string WrongRate(const termios& settings, int expected);

// Empty when the line is raw 8N1; otherwise the settings that are wrong,
// e.g. "PARENB set, ICANON set".
std::string NotRaw8N1(const termios& settings);

}  // namespace zantor::sim
