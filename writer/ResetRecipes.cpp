#include "ResetRecipes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace zantor {

namespace {

// Reset goes active before the mode pin changes and is released last, so the
// chip never runs a moment in the wrong mode. 100 ms of reset covers the
// oscillator's settling at power-on; 50 ms after it the boot program listens.
constexpr std::array kRecipes{
    ResetRecipe{"reset-into-boot", "R1|D1|W0.1|D0|W0.05", "hold the mode pin, pulse reset, wait for the chip"},
    ResetRecipe{"run", "D1|R0|W0.1|D0", "release the mode pin, pulse reset: the new program runs"},
    ResetRecipe{"hold", "D1|R0", "leave the chip in reset, the mode pin released"},
    ResetRecipe{"reset-into-boot-inverted", "R0|D0|W0.1|D1|W0.05", "reset-into-boot through inverting drivers"},
    ResetRecipe{"run-inverted", "D0|R1|W0.1|D1", "run through inverting drivers"},
    ResetRecipe{"hold-inverted", "D0|R1", "hold through inverting drivers"},
};

}  // namespace

std::span<const ResetRecipe> ResetRecipes() { return kRecipes; }

const ResetRecipe* FindResetRecipe(const std::string& name) {
    // Typed from a help text or a wiki, the case is easily off.
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const ResetRecipe& recipe : kRecipes)
        if (same(name, recipe.name)) return &recipe;
    return nullptr;
}

std::string ResetRecipeNames() {
    std::string names;
    for (const ResetRecipe& recipe : kRecipes) names += (names.empty() ? "" : ", ") + std::string(recipe.name);
    return names;
}

}  // namespace zantor
