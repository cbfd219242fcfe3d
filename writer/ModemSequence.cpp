#include "ModemSequence.h"

#include "ResetRecipes.h"
#include "SerialLine.h"

#include <cstdio>
#include <string_view>

namespace zantor {

namespace {

using std::chrono::milliseconds;

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Plain decimal seconds ("0.1", "2", ".5"), to the millisecond; no signs,
// exponents or hex that strtod would take.
bool ParseWait(const std::string& digits, milliseconds& wait, bool& finer) {
    long whole = 0;
    long thousandths = 0;
    int places = 0;
    bool point = false;
    bool any = false;
    finer = false;
    for (const char c : digits) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            any = true;
            if (!point) {
                if (whole > 1000000) return false;
                whole = whole * 10 + (c - '0');
            } else if (places < 3) {
                thousandths = thousandths * 10 + (c - '0');
                ++places;
            } else if (c != '0') {
                finer = true;
            }
        } else {
            return false;
        }
    }
    if (!any) return false;
    for (; places < 3; ++places) thousandths *= 10;
    wait = milliseconds(whole * 1000 + thousandths);
    return true;
}

std::string SecondsText(milliseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(span.count()) / 1000);
    return text;
}

}  // namespace

std::optional<ModemSequence> ParseModemSequence(const std::string& given, std::string& error) {
    const std::string text = Trimmed(given);
    ModemSequence sequence;
    sequence.text = text;
    if (text.empty()) {
        error = "an empty sequence: give a recipe (" + ResetRecipeNames() + ") or steps such as D1|W0.1|D0";
        return std::nullopt;
    }
    std::string steps = text;
    if (const ResetRecipe* recipe = FindResetRecipe(text)) steps = recipe->steps;
    const bool single = steps.find('|') == std::string::npos;

    milliseconds total{};
    std::size_t number = 0;
    for (std::size_t start = 0;; ) {
        const auto bar = steps.find('|', start);
        const std::string step = Trimmed(steps.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        ++number;
        const std::string which = "step " + std::to_string(number) + " \"" + step + "\"";
        if (number > ModemSequence::kMaxSteps) {
            error = "more than " + std::to_string(ModemSequence::kMaxSteps) + " steps";
            return std::nullopt;
        }
        if (step.empty()) {
            error = "step " + std::to_string(number) + " is empty (two | in a row, or one at an end)";
            return std::nullopt;
        }
        const char kind = step[0];
        if (kind == 'D' || kind == 'R') {
            if (step.size() != 2 || (step[1] != '0' && step[1] != '1')) {
                error = which + ": " + kind + " takes 0 (deassert) or 1 (assert)";
                return std::nullopt;
            }
            sequence.steps.push_back({kind == 'D' ? ModemStep::Kind::Dtr : ModemStep::Kind::Rts, step[1] == '1', {}});
        } else if (kind == 'W') {
            milliseconds wait{};
            bool finer = false;
            if (!ParseWait(step.substr(1), wait, finer)) {
                error = which + ": W takes seconds, such as W0.1";
                return std::nullopt;
            }
            // Too long is the reason that matters, however finely it was written.
            if (wait > ModemSequence::kMaxStepWait || (wait == ModemSequence::kMaxStepWait && finer)) {
                error = which + ": a wait of at most " + SecondsText(ModemSequence::kMaxStepWait);
                return std::nullopt;
            }
            if (finer || wait < milliseconds(1)) {
                error = which + ": a wait counts whole milliseconds, from W0.001";
                return std::nullopt;
            }
            total += wait;
            if (total > ModemSequence::kMaxTotalWait) {
                error = which + ": the waits add up to more than " + SecondsText(ModemSequence::kMaxTotalWait);
                return std::nullopt;
            }
            sequence.steps.push_back({ModemStep::Kind::Wait, false, wait});
        } else if (single) {
            error = "\"" + step + "\" is neither a recipe (" + ResetRecipeNames() + ") nor a step (D0, D1, R0, R1, W<seconds>)";
            return std::nullopt;
        } else {
            error = which + ": not D0, D1, R0, R1 or W<seconds>";
            return std::nullopt;
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return sequence;
}

std::string AfterSequenceWontLast(const ModemSequence& after, const std::string& portName) {
    const ResetRecipe* recipe = FindResetRecipe(after.text);
    if (!recipe || !IsNetworkPortName(portName) || std::string_view(recipe->name).substr(0, 4) != "hold") return {};
    return "--after " + std::string(recipe->name) + " cannot hold the chip in reset on the network port " + portName +
           ": the lines last as long as the connection, and the server sets them as it will once zantor ends it";
}

std::string FormatModemSteps(const std::vector<ModemStep>& steps) {
    std::string text;
    for (const ModemStep& step : steps) {
        if (!text.empty()) text += "|";
        switch (step.kind) {
        case ModemStep::Kind::Dtr: text += step.asserted ? "D1" : "D0"; break;
        case ModemStep::Kind::Rts: text += step.asserted ? "R1" : "R0"; break;
        case ModemStep::Kind::Wait: {
            char wait[32];
            std::snprintf(wait, sizeof wait, "W%g", static_cast<double>(step.wait.count()) / 1000);
            text += wait;
            break;
        }
        }
    }
    return text;
}

}  // namespace zantor
