#include "ModemLines.h"

namespace zantor::sim {

namespace {

// A client toggling the lines forever must not grow the record without bound.
constexpr std::size_t kMostChanges = 4096;

}  // namespace

void ModemLines::Set(Line line, bool asserted, Clock::time_point at) {
    const std::lock_guard lock(mutex_);
    SetLocked(line, asserted, at);
}

void ModemLines::SetBoth(bool asserted, Clock::time_point at) {
    const std::lock_guard lock(mutex_);
    SetLocked(Line::Dtr, asserted, at);
    SetLocked(Line::Rts, asserted, at);
}

void ModemLines::SetLocked(Line line, bool asserted, Clock::time_point at) {
    bool& state = line == Line::Dtr ? dtr_ : rts_;
    if (state == asserted) return;
    state = asserted;
    if (changes_.size() >= kMostChanges) changes_.erase(changes_.begin());
    changes_.push_back({line, asserted, at});
}

bool ModemLines::Asserted(Line line) const {
    const std::lock_guard lock(mutex_);
    return line == Line::Dtr ? dtr_ : rts_;
}

std::vector<ModemLines::Change> ModemLines::Changes() const {
    const std::lock_guard lock(mutex_);
    return changes_;
}

}  // namespace zantor::sim
