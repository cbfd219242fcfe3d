// When the bytes we wrote have left the wire: ten bit times a byte (start,
// eight data, stop), each write after those still going out. Every back end
// keeps one, since an answer's last byte cannot come before our own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace zantor {

inline std::chrono::microseconds ByteTime(int32_t rate) {
    return std::chrono::microseconds{rate > 0 ? 10'000'000 / rate : 0};
}

class WireTime {
public:
    using Clock = std::chrono::steady_clock;

    // A lower bound of the moment the chip has them all. Once the chip has
    // answered, what we wrote before has reached it: the count starts over,
    // else a far end quicker than the wire (a pseudo-terminal) would push the
    // bound ever further ahead of the clock, and a wait for it would outlast
    // the chip's patience.
    void Wrote(std::size_t count, int32_t rate, Clock::time_point at) {
        sentBy_ = (heard_ ? at : std::max(sentBy_, at)) + ByteTime(rate) * static_cast<long>(count);
        heard_ = false;
    }
    // Bytes came from the chip.
    void Heard() { heard_ = true; }
    Clock::time_point SentBy() const { return sentBy_; }
    void Reset() {
        sentBy_ = {};
        heard_ = false;
    }

private:
    Clock::time_point sentBy_{};
    bool heard_ = false;
};

}  // namespace zantor
