// Whether a line hands bytes over as they leave the wire (an on-board UART,
// a pseudo-terminal fed a byte at a time) or holds them back and passes them
// on in runs (a USB adapter's packets, a driver that gives an answer whole).
// Only on the first kind may a wait sleep through an answer's bytes instead
// of being woken for each: they cannot come faster than the wire carries
// them. Learnt from the bytes themselves; unlearnt when runs keep coming
// faster than the wire could have carried them.
#pragma once

#include <chrono>
#include <cstddef>

namespace zantor {

class ArrivalPattern {
public:
    // A wait that sleeps on a streaming line still awaits this many last
    // bytes as they come: bytes held back for up to that many byte times,
    // or a sleep that a busy machine ends late, never make an answer late.
    static constexpr std::size_t kTailBytes = 32;

    // `count` bytes came within `span` since the last look. `midAnswer`: some
    // of the same answer had come before, so the span holds no idle time.
    void Arrived(std::size_t count, std::chrono::microseconds span, std::chrono::microseconds byteTime,
                 bool midAnswer) {
        if (count == 0 || byteTime.count() <= 0) return;
        if (count > static_cast<std::size_t>(span / byteTime) + kTailBytes) {
            clean_ = 0;
            if (++strikes_ >= kStrikesToUnlearn) *this = ArrivalPattern{};
            return;
        }
        if (++clean_ >= kRunsToTrust) {
            clean_ = 0;
            if (strikes_ > 0) --strikes_;
        }
        // A run of a packet's size that kept to the wire's pace proves nothing:
        // a whole packet leaves an adapter at its last byte's wire time.
        if (midAnswer && count <= kStreamRunBytes && !streams_ && ++evidence_ >= kRunsToTrust) streams_ = true;
    }
    bool Streams() const { return streams_; }

    // A kernel that passes bytes on late under load hands over a few at once;
    // the smallest USB packets hold 32 (62 for FTDI). A longer run mid-answer
    // is a packet, or a driver that gathers.
    static constexpr std::size_t kStreamRunBytes = 8;

private:
    static constexpr int kRunsToTrust = 64;  // a quarter of a page's echo
    // One run too fast is a busy machine catching up; several are a line
    // that holds bytes back.
    static constexpr int kStrikesToUnlearn = 3;
    int evidence_ = 0;
    int clean_ = 0;
    int strikes_ = 0;
    bool streams_ = false;
};

}  // namespace zantor
