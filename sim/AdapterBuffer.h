// What a USB-serial adapter does with the chip's bytes: it gathers them as
// they come off the wire into packets of its model's size and hands a packet
// to the host when it is full, when its latency timer runs out, or (without
// a timer) when the chip stops sending. Pure bookkeeping on given times; the
// line does the waiting and the writing.
#pragma once

#include "AdapterModels.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace zantor::sim {

class AdapterBuffer {
public:
    using Clock = std::chrono::steady_clock;

    struct Packet {
        std::vector<uint8_t> bytes;
        Clock::time_point firstArrival{};
        Clock::time_point due{};  // when the adapter hands it over
        // The wire times of the last bytes of answers that end in this packet.
        std::vector<Clock::time_point> answerEnds;
    };

    explicit AdapterBuffer(const AdapterModel& model) : model_(model) {}

    // One byte of an answer came off the wire at `arrival` (never earlier
    // than the byte before).
    void Take(uint8_t byte, Clock::time_point arrival);
    // The answer's last byte has been taken.
    void EndAnswer();

    // Packets that wait only for their time, not for a latency timer.
    bool HasClosed() const { return !closed_.empty(); }
    // When the next packet is due; nullopt when nothing is held.
    std::optional<Clock::time_point> NextDue() const;
    // Every packet due by `now`, joined into one hand-over (due: the first
    // one's time); nullopt when none is.
    std::optional<Packet> TakeDue(Clock::time_point now);

private:
    std::optional<Clock::time_point> TimerEnd() const;
    void Close(Clock::time_point due);

    const AdapterModel& model_;
    Packet open_;  // the packet being filled
    Clock::time_point lastArrival_{};
    std::deque<Packet> closed_;
};

}  // namespace zantor::sim
