#include "ResetChoice.h"

#include <array>

namespace zantor {

namespace {

constexpr std::array kChoices{
    ResetChoice{"", "No reset by DTR/RTS"},
    ResetChoice{"reset-into-boot,run", "DTR/RTS: reset into boot, then run"},
    ResetChoice{"reset-into-boot,hold", "DTR/RTS: reset into boot, then hold in reset"},
    ResetChoice{"reset-into-boot-inverted,run-inverted", "DTR/RTS inverted: reset into boot, then run"},
    ResetChoice{"reset-into-boot-inverted,hold-inverted", "DTR/RTS inverted: reset into boot, then hold in reset"},
};

}  // namespace

std::span<const ResetChoice> ResetChoices() { return kChoices; }

std::size_t ResetChoiceIndex(const std::string& key) {
    for (std::size_t i = 0; i < kChoices.size(); ++i)
        if (key == kChoices[i].key) return i;
    return 0;
}

ModemSequences ResetChoiceSequences(std::size_t index) {
    ModemSequences sequences;
    if (index == 0 || index >= kChoices.size()) return sequences;
    const std::string key = kChoices[index].key;
    const auto comma = key.find(',');
    std::string error;
    // The table holds recipe names only, which always parse.
    if (const auto before = ParseModemSequence(key.substr(0, comma), error)) sequences.before = *before;
    if (const auto after = ParseModemSequence(key.substr(comma + 1), error)) sequences.after = *after;
    return sequences;
}

}  // namespace zantor
