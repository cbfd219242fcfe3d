// What the line saw over one job, for --stats: how long the host took to
// react to each answer, how long the adapter held each answer back, how long
// the bytes would take on a real wire, and how long the job lasted.
#pragma once

#include "Durations.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace zantor::sim {

class LineLog {
public:
    using Clock = std::chrono::steady_clock;

    LineLog();

    // One read took `count` host bytes off the line at `at`, before any pacing.
    void HostBytes(std::size_t count, int bitRate, Clock::time_point at);
    // A whole answer was handed to the line at `at` (its last byte), `held`
    // after that byte's wire time. `hostAhead`: bytes the host sent before
    // the answer was out are already in hand, so the host waited for nothing.
    void Answered(std::size_t count, int bitRate, Clock::time_point at, bool hostAhead,
                  Clock::duration held = Clock::duration::zero());
    // One write to the line, of one or more packets.
    void HandedOver() { ++writes_; }

    const Durations& Reactions() const { return reactions_; }
    const Durations& AdapterHolds() const { return holds_; }
    // Ten bit times per byte, both ways, each byte at the rate it went at.
    std::chrono::nanoseconds WireTime() const;
    // First host byte to last byte either way; nullopt before the first.
    std::optional<Clock::duration> JobTime() const;

    // The stats file: one "name value" line each, "-" for no value.
    std::string Text() const;
    void Save(const std::string& path) const;  // throws SimFailure

private:
    void Byte(std::size_t count, int bitRate, Clock::time_point at);
    std::string UnixSeconds(Clock::time_point at) const;

    Durations reactions_;
    Durations holds_;
    uint64_t writes_ = 0;
    std::optional<Clock::time_point> answeredAt_;  // set while the host owes the next byte
    std::optional<Clock::time_point> first_;
    Clock::time_point last_{};
    std::map<int, uint64_t> bytesAtRate_;
    std::chrono::nanoseconds toUnixTime_{};  // system clock minus steady clock
};

}  // namespace zantor::sim
