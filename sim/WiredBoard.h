// A board whose reset and mode pins the host drives through DTR and RTS: the
// chip runs its boot program only after a reset of at least 1 ms released
// with the boot pin held, and takes no byte otherwise.
#pragma once

#include "BoardWiring.h"
#include "ModemLines.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zantor::sim {

class WiredBoard {
public:
    using Clock = ModemLines::Clock;
    static constexpr std::chrono::milliseconds kShortestReset{1};

    // NoStart: reset released too soon; the chip's state is undefined.
    enum class Mode { Reset, BootProgram, UserProgram, NoStart };
    // One end of a reset: how long it was held, and the boot pin then.
    struct Release {
        Clock::time_point at;
        Clock::duration held;
        bool bootHeld;
    };
    struct State {
        Mode mode = Mode::UserProgram;
        unsigned boots = 0;  // resets into the boot program so far
        std::vector<Release> releases;
    };

    // The pins after `changes`, from power-on with both lines deasserted.
    // Changes at the same instant (a port's open raising both) count as one.
    static State Replay(const std::vector<ModemLines::Change>& changes, const BoardWiring& wiring,
                        Clock::time_point powerOn);

    WiredBoard(const BoardWiring& wiring, const ModemLines& lines, Clock::time_point powerOn = Clock::now())
        : wiring_(wiring), lines_(lines), powerOn_(powerOn) {}

    State Now() const { return Replay(lines_.Changes(), wiring_, powerOn_); }
    // Host bytes that reached a chip not running its boot program.
    void Dropped(std::size_t count, Mode mode);
    // The chip was reset while it served the host.
    void ResetDuring(const std::string& stage) { resetDuring_ = stage; }

    // What the pins did, one line each, for the log at the end.
    std::vector<std::string> Report() const;
    // A reset with the boot pin released after the boot program had run.
    bool UserProgramStarted() const;

private:
    BoardWiring wiring_;
    const ModemLines& lines_;
    Clock::time_point powerOn_;
    uint64_t droppedInReset_ = 0;
    uint64_t droppedInUserProgram_ = 0;
    uint64_t droppedNoStart_ = 0;
    std::string resetDuring_;
};

}  // namespace zantor::sim
