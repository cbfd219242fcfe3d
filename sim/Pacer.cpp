#include "Pacer.h"

#include <algorithm>
#include <thread>

namespace zantor::sim {

namespace {

constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

}  // namespace

void Pacer::Advance(Clock::time_point& lineFree, int bitRate) {
    if (!enabled_ || bitRate <= 0) return;
    const auto byteTime = std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / bitRate);
    // A line that sat idle starts from now; a busy one queues behind itself, so
    // oversleeping once does not slow the whole transfer.
    lineFree = std::max(lineFree, Clock::now()) + byteTime;
    std::this_thread::sleep_until(lineFree);
}

}  // namespace zantor::sim
