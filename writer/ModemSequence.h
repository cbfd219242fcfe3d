// What a job does with the adapter's DTR and RTS lines around a write: the
// steps of esptool's custom reset syntax (D0|R1|W0.1|D1|R0|W0.5|D0), or a
// named recipe that stands for such steps.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zantor {

struct ModemStep {
    enum class Kind { Dtr, Rts, Wait };
    Kind kind = Kind::Wait;
    bool asserted = false;            // Dtr and Rts
    std::chrono::milliseconds wait{};  // Wait

    bool operator==(const ModemStep&) const = default;
};

struct ModemSequence {
    // A wait longer than this is a typo, not a reset: no chip needs it.
    static constexpr std::chrono::milliseconds kMaxStepWait{5000};
    static constexpr std::chrono::milliseconds kMaxTotalWait{10000};
    static constexpr std::size_t kMaxSteps = 32;

    std::string text;  // as the user gave it: a recipe's name or the steps
    std::vector<ModemStep> steps;

    bool Empty() const { return steps.empty(); }
};

// The steps `text` names, or empty with `error` naming the bad step.
std::optional<ModemSequence> ParseModemSequence(const std::string& text, std::string& error);

// Why `after` cannot keep its promise on `portName`, empty when it can: a
// network port's lines last as long as the connection, so a recipe that is
// to hold the chip in reset would let it go when the job closes the port.
std::string AfterSequenceWontLast(const ModemSequence& after, const std::string& portName);

// The steps again in the syntax they were parsed from ("D1|W0.1|D0").
std::string FormatModemSteps(const std::vector<ModemStep>& steps);

// The sequences of one job: `before` once the port is open and before the
// first byte, `after` once the job has ended unless it was stopped.
struct ModemSequences {
    ModemSequence before;
    ModemSequence after;

    bool Any() const { return !before.Empty() || !after.Empty(); }
};

}  // namespace zantor
