// Makes the pseudo-terminal as slow as a real serial line: ten bit times
// (start, eight data, stop) per byte, each direction on its own clock.
#pragma once

#include <chrono>

namespace zantor::sim {

constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

class Pacer {
public:
    explicit Pacer(bool enabled) : enabled_(enabled) {}

    // A byte from the host has been taken: wait until its stop bit would have arrived.
    // `queued`: it was waiting already, right behind the one before.
    void Received(int bitRate, bool queued) { Advance(receiveFree_, bitRate, queued); }
    using Clock = std::chrono::steady_clock;
    // When a byte to the host, sent from `now` on, would have left the wire;
    // `now` itself when not pacing. No wait: the adapter decides when the
    // host gets it. `queued`: it follows the one before in the same answer.
    Clock::time_point Sending(int bitRate, bool queued, Clock::time_point now);

private:
    void Advance(Clock::time_point& lineFree, int bitRate, bool queued);
    // The wire time of the next byte on `lineFree`'s side.
    void Schedule(Clock::time_point& lineFree, int bitRate, bool queued, Clock::time_point now) const;

    bool enabled_;
    Clock::time_point receiveFree_{};
    Clock::time_point sendFree_{};
};

}  // namespace zantor::sim
