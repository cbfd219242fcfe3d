// What the host's line settings must be, read back from the pseudo-terminal.
#pragma once

#include "LineRate.h"

#include <string>
#include <termios.h>

namespace zantor::sim {

// Empty when both directions run at `expected` bit/s; otherwise what is wrong.
std::string WrongRate(const LineRates& rates, int expected);

// Empty when the line is raw 8N1; otherwise the settings that are wrong,
// e.g. "PARENB set, ICANON set".
std::string NotRaw8N1(const termios& settings);

}  // namespace zantor::sim
