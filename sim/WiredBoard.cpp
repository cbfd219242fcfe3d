#include "WiredBoard.h"

#include <cstdio>

namespace zantor::sim {

namespace {

std::string Milliseconds(WiredBoard::Clock::duration span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(span).count());
    return text;
}

std::string Seconds(WiredBoard::Clock::duration span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(span).count());
    return text;
}

}  // namespace

WiredBoard::State WiredBoard::Replay(const std::vector<ModemLines::Change>& changes, const BoardWiring& wiring,
                                     Clock::time_point powerOn) {
    bool resetLine = false, bootLine = false;
    State state;
    bool inReset = wiring.ResetActive(resetLine);
    Clock::time_point resetSince = powerOn;
    state.mode = inReset ? Mode::Reset : Mode::UserProgram;
    for (std::size_t i = 0; i < changes.size();) {
        const Clock::time_point at = changes[i].at;
        for (; i < changes.size() && changes[i].at == at; ++i)
            (changes[i].line == wiring.reset ? resetLine : bootLine) = changes[i].asserted;
        const bool reset = wiring.ResetActive(resetLine);
        if (reset == inReset) continue;
        inReset = reset;
        if (reset) {
            resetSince = at;
            state.mode = Mode::Reset;
            continue;
        }
        // The chip reads its mode pins as reset ends.
        const Release release{at, at - resetSince, wiring.BootActive(bootLine)};
        state.releases.push_back(release);
        if (release.held < kShortestReset) {
            state.mode = Mode::NoStart;
        } else if (release.bootHeld) {
            state.mode = Mode::BootProgram;
            ++state.boots;
        } else {
            state.mode = Mode::UserProgram;
        }
    }
    return state;
}

void WiredBoard::Dropped(std::size_t count, Mode mode) {
    switch (mode) {
    case Mode::Reset: droppedInReset_ += count; break;
    case Mode::UserProgram: droppedInUserProgram_ += count; break;
    case Mode::NoStart: droppedNoStart_ += count; break;
    case Mode::BootProgram: break;
    }
}

std::vector<std::string> WiredBoard::Report() const {
    std::vector<std::string> lines;
    for (const Release& release : Now().releases) {
        std::string line = "at " + Seconds(release.at - powerOn_) + " reset released after " +
                           Milliseconds(release.held);
        if (release.held < kShortestReset)
            line += ", under " + std::to_string(kShortestReset.count()) + " ms: the chip did not start";
        else
            line += release.bootHeld ? " with the boot pin held: boot mode"
                                     : " with the boot pin released: user program started";
        lines.push_back(line);
    }
    const auto dropped = [&lines](uint64_t count, const char* when) {
        if (count > 0) lines.push_back(std::to_string(count) + " bytes from the host " + when + ": not answered");
    };
    dropped(droppedInReset_, "while the chip was held in reset");
    dropped(droppedInUserProgram_, "while the chip ran its user program");
    dropped(droppedNoStart_, "after a reset too short to start the chip");
    if (!resetDuring_.empty()) lines.push_back("the chip was reset during " + resetDuring_ + ": it answered no more");
    return lines;
}

bool WiredBoard::UserProgramStarted() const {
    bool booted = false;
    for (const Release& release : Now().releases) {
        if (release.held < kShortestReset) continue;
        if (release.bootHeld)
            booted = true;
        else if (booted)
            return true;
    }
    return false;
}

}  // namespace zantor::sim
