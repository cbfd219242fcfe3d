// Makes the pseudo-terminal as slow as a real serial line: ten bit times
// (start, eight data, stop) per byte, each direction on its own clock.
#pragma once

#include <chrono>

namespace zantor::sim {

class Pacer {
public:
    explicit Pacer(bool enabled) : enabled_(enabled) {}

    // A byte from the host has been taken: wait until its stop bit would have arrived.
    // `queued`: it was waiting already, right behind the one before.
    void Received(int bitRate, bool queued) { Advance(receiveFree_, bitRate, queued); }
    // A byte to the host is about to go: wait until it would have left the wire.
    // `queued`: it follows the one before in the same answer.
    void Sending(int bitRate, bool queued) { Advance(sendFree_, bitRate, queued); }

private:
    using Clock = std::chrono::steady_clock;
    void Advance(Clock::time_point& lineFree, int bitRate, bool queued);

    bool enabled_;
    Clock::time_point receiveFree_{};
    Clock::time_point sendFree_{};
};

}  // namespace zantor::sim
