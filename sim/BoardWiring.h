// How a board's reset and mode pins hang on the host's DTR and RTS, as
// "reset=dtr,boot=rts[,inverted]" says it.
#pragma once

#include "ModemLines.h"

#include <optional>
#include <string>
#include <string_view>

namespace zantor::sim {

struct BoardWiring {
    ModemLines::Line reset = ModemLines::Line::Dtr;  // asserted: RES# held low
    ModemLines::Line boot = ModemLines::Line::Rts;   // asserted: the boot mode selected
    bool inverted = false;                           // deasserted does each instead

    bool ResetActive(bool resetLineAsserted) const { return resetLineAsserted != inverted; }
    bool BootActive(bool bootLineAsserted) const { return bootLineAsserted != inverted; }
};

// Empty `error` when the text is a wiring.
std::optional<BoardWiring> ParseBoardWiring(std::string_view text, std::string& error);

}  // namespace zantor::sim
