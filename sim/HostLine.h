// The chip's view of the serial line: bytes from the host one at a time, with
// every wait bounded, the host's line settings checked on every arrival, and
// the host's close told apart from a silent host.
#pragma once

#include "AdapterBuffer.h"
#include "LineLog.h"
#include "Pacer.h"
#include "PseudoTerminal.h"
#include "StopSignals.h"
#include "WiredBoard.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zantor::sim {

struct LineLimits {
    std::chrono::milliseconds wait{60000};  // longest wait for anything the host does
    std::optional<uint64_t> silentAfter;    // fault: bytes received before the chip goes mute
    std::optional<uint64_t> hangupAfter;    // fault: bytes received before the line drops
    bool pace = false;
    const AdapterModel* adapter = &DefaultAdapter();
    std::string lineName;  // what the host opens, for messages; empty: the pseudo-terminal's path
};

class HostLine {
public:
    // `log` hears of every read and every answer. With a `board`, bytes reach
    // the chip only while its boot program runs; a reset after the first
    // such byte throws ChipReset.
    HostLine(PseudoTerminal& pty, const StopSignals& signals, LineLimits limits, LineLog& log,
             WiredBoard* board = nullptr);

    // Names the exchange in progress for every message that follows.
    void SetStage(std::string stage) { stage_ = std::move(stage); }
    const std::string& Stage() const { return stage_; }
    // The rate the host must have set when its next bytes arrive.
    void ExpectRate(int bitRate) { expectedRate_ = bitRate; }
    // The host may close and reopen the line before its next byte.
    void ExpectReopen();

    // Returns once the host has opened the line; throws HostAway after the wait.
    void WaitForHost();

    uint8_t ReadByte();
    void Read(std::span<uint8_t> into);
    // Nothing within `within`: no byte, and no complaint.
    std::optional<uint8_t> TryReadByte(std::chrono::milliseconds within);

    // Every answer also ends the host's frame (see MarkBoundary). The bytes
    // go through the adapter: a packet its timer holds is handed over later,
    // while the chip waits for the host or idles.
    // `busy`: the chip works this long before the answer's first byte starts
    // (programming a unit); one wait with the answer's own, as on the wire.
    void Write(std::span<const uint8_t> bytes, std::chrono::nanoseconds busy = {});
    void Write(uint8_t byte, std::chrono::nanoseconds busy = {}) { Write(std::span<const uint8_t>(&byte, 1), busy); }
    // The host's frame is complete: a close from here on is a clean end, while
    // a close after some bytes of the next frame is a broken frame.
    void MarkBoundary() { frame_.clear(); }

    // The chip is busy (an erase) for `time`; the adapter still hands over
    // what falls due meanwhile.
    void Idle(std::chrono::nanoseconds time);

    [[noreturn]] void Reject(const std::string& what) const;

    // For a mute chip: takes and drops everything until the host closes.
    void DrainUntilClosed();

    uint64_t Received() const { return received_; }

private:
    using Clock = std::chrono::steady_clock;
    enum class Fill { Data, TimedOut };
    enum class Take { Data, Nothing, Closed };

    // Hands the host every packet due by now; with `wait`, first waits for
    // the next one that is due at all.
    void HandOver(bool wait);
    Fill FillBefore(Clock::time_point deadline);
    Take TakeChunk();
    bool ChipTakes(std::size_t count);
    void CheckSettings(std::span<const uint8_t> chunk);
    void OnHostClosed();
    void WaitForReopen();
    void CheckFaultCounts() const;
    void Nap() const;
    std::string WaitText() const;

    PseudoTerminal& pty_;
    const StopSignals& signals_;
    LineLimits limits_;
    LineLog& log_;
    WiredBoard* board_;
    unsigned bootServed_ = 0;  // the boot program (by count of resets into it) that took bytes; 0: none yet
    Pacer pacer_;
    AdapterBuffer adapter_;
    struct SentAnswer {
        std::size_t count;
        int bitRate;
    };
    std::deque<SentAnswer> unhanded_;  // answers whose last byte the adapter still holds
    termios initialSettings_{};
    std::string stage_ = "start";
    int expectedRate_ = 0;
    int lineRate_ = 0;
    bool reopenExpected_ = false;
    long rateBeforeReopen_ = 0;
    bool checking_ = true;
    std::deque<uint8_t> pending_;
    std::vector<uint8_t> frame_;  // bytes of the host's unanswered frame
    uint64_t received_ = 0;
};

}  // namespace zantor::sim
