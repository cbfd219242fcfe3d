// The host's DTR and RTS as a network client sets them, with the time of each
// change, so that a board's reset and mode pins can be modelled from them.
// Written by the network bridge's thread, read by the chip's.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

namespace zantor::sim {

class ModemLines {
public:
    using Clock = std::chrono::steady_clock;
    enum class Line { Dtr, Rts };
    struct Change {
        Line line;
        bool asserted;
        Clock::time_point at;
    };

    // A set to the state the line already has is no change and is not kept.
    void Set(Line line, bool asserted, Clock::time_point at = Clock::now());
    // Both at one instant, as a serial port's open and close change them.
    void SetBoth(bool asserted, Clock::time_point at = Clock::now());
    bool Asserted(Line line) const;
    std::vector<Change> Changes() const;

private:
    void SetLocked(Line line, bool asserted, Clock::time_point at);

    mutable std::mutex mutex_;
    bool dtr_ = false;
    bool rts_ = false;
    std::vector<Change> changes_;
};

}  // namespace zantor::sim
