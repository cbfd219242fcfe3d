// Named DTR/RTS sequences for the usual H8 board wiring: DTR to the reset pin
// RES#, RTS to the mode pin (MD or FWE). "Asserted" is the adapter's own
// sense: a USB-TTL adapter's DTR#/RTS# pins go low. Straight wiring: an
// asserted DTR holds the chip in reset and an asserted RTS selects the boot
// mode. The "-inverted" recipes serve a board with an inverting stage
// (transistor, RS-232 driver) on both lines, where it is the other way round.
#pragma once

#include <span>
#include <string>

namespace zantor {

struct ResetRecipe {
    const char* name;
    const char* steps;     // esptool syntax
    const char* purpose;   // one line for --help and the window's menu
};

std::span<const ResetRecipe> ResetRecipes();

// Null when `name` is no recipe, in any case.
const ResetRecipe* FindResetRecipe(const std::string& name);

// "reset-into-boot, run, hold, ...", for messages.
std::string ResetRecipeNames();

}  // namespace zantor
