#include "Pacer.h"

#include <algorithm>
#include <thread>

namespace zantor::sim {

void Pacer::Schedule(Clock::time_point& lineFree, int bitRate, bool queued, Clock::time_point now) const {
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / bitRate);
    // A queued byte follows the one before on the schedule, so that each sleep's
    // oversleeping (tens of microseconds, against 87 for a byte at 115200) does
    // not add up; the first byte after a pause starts from now.
    lineFree = (queued ? lineFree : std::max(lineFree, now)) + byteTime;
}

void Pacer::Advance(Clock::time_point& lineFree, int bitRate, bool queued) {
    if (!enabled_ || bitRate <= 0) return;
    Schedule(lineFree, bitRate, queued, Clock::now());
    std::this_thread::sleep_until(lineFree);
}

Pacer::Clock::time_point Pacer::Sending(int bitRate, bool queued, Clock::time_point now) {
    if (!enabled_ || bitRate <= 0) return now;
    Schedule(sendFree_, bitRate, queued, now);
    return sendFree_;
}

}  // namespace zantor::sim
