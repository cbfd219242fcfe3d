// The windows' DTR/RTS reset choice: a recipe before the write and one after
// it, picked once and used for every write.
#pragma once

#include "ModemSequence.h"

#include <span>
#include <string>

namespace zantor {

struct ResetChoice {
    const char* key;    // as the settings file keeps it ("before,after"); "" for none
    const char* label;  // the menu item
};

// The first is none.
std::span<const ResetChoice> ResetChoices();

// The index of `key` in ResetChoices(); 0 (none) for a key it does not hold.
std::size_t ResetChoiceIndex(const std::string& key);

// The sequences a choice stands for; none for index 0 or one out of range.
ModemSequences ResetChoiceSequences(std::size_t index);

}  // namespace zantor
