// Makes the pseudo-terminal as slow as a real serial line: ten bit times
// (start, eight data, stop) per byte, each direction on its own clock.
#pragma once

#include <chrono>

namespace zantor::sim {

class Pacer {
public:
    explicit Pacer(bool enabled) : enabled_(enabled) {}

    // A byte from the host has been taken: wait until its stop bit would have arrived.
    void Received(int bitRate) { Advance(receiveFree_, bitRate); }
    // A byte to the host is about to go: wait until it would have left the wire.
    void Sending(int bitRate) { Advance(sendFree_, bitRate); }

private:
    using Clock = std::chrono::steady_clock;
    void Advance(Clock::time_point& lineFree, int bitRate);

    bool enabled_;
    Clock::time_point receiveFree_{};
    Clock::time_point sendFree_{};
};

}  // namespace zantor::sim
