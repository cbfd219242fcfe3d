#include "HostLine.h"

#include "HexText.h"
#include "JobEnd.h"
#include "LineSettings.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <thread>

namespace zantor::sim {

namespace {

// How often the waits for an open or a reopen look again; Linux gives no event
// when a slave is opened, so these two waits poll.
constexpr std::chrono::milliseconds kPresencePoll{5};

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
           cfgetispeed(&a) == cfgetispeed(&b);
}

}  // namespace

HostLine::HostLine(PseudoTerminal& pty, const StopSignals& signals, LineLimits limits, LineLog& log,
                   WiredBoard* board)
    : pty_(pty), signals_(signals), limits_(limits), log_(log), board_(board), pacer_(limits.pace),
      adapter_(*limits.adapter),
      initialSettings_(pty.SettingsAtStart()) {}

void HostLine::ExpectReopen() {
    reopenExpected_ = true;
    rateBeforeReopen_ = pty_.Rates().output;
}

void HostLine::WaitForHost() {
    const auto deadline = Clock::now() + limits_.wait;
    for (;;) {
        // Settings before presence: a host that opens and sets up the line
        // between the two reads must not look as if it had come and gone.
        const bool setUp = !SameSettings(pty_.Settings(), initialSettings_);
        const auto probe = pty_.Look();
        if (probe.data || !probe.hostAbsent) return;
        // A host that opened, set up the line and left again between two looks.
        if (setUp) throw HostClosed{"the host opened and closed the line without sending a byte"};
        if (Clock::now() >= deadline)
            throw HostAway("no host opened " + (limits_.lineName.empty() ? pty_.SlavePath() : limits_.lineName) +
                           " within " + WaitText());
        Nap();
    }
}

uint8_t HostLine::ReadByte() {
    const auto byte = TryReadByte(limits_.wait);
    if (!byte) {
        std::string where = frame_.empty() ? "" : " after " + std::to_string(frame_.size()) +
                                                       " bytes of a frame (" + HexBytes(frame_) + ")";
        throw HostAway(stage_ + ": no byte from the host for " + WaitText() + where);
    }
    return *byte;
}

void HostLine::Read(std::span<uint8_t> into) {
    for (auto& byte : into) byte = ReadByte();
}

std::optional<uint8_t> HostLine::TryReadByte(std::chrono::milliseconds within) {
    HandOver(false);
    CheckFaultCounts();
    const bool queued = !pending_.empty();
    if (!queued && FillBefore(Clock::now() + within) == Fill::TimedOut) return std::nullopt;
    const uint8_t byte = pending_.front();
    pending_.pop_front();
    ++received_;
    frame_.push_back(byte);
    pacer_.Received(lineRate_, queued);
    CheckFaultCounts();
    return byte;
}

void HostLine::Write(std::span<const uint8_t> bytes, std::chrono::nanoseconds busy) {
    // Read once per answer: each byte's wire time follows from it.
    const auto now = Clock::now() + std::chrono::duration_cast<Clock::duration>(busy);
    for (std::size_t i = 0; i < bytes.size(); ++i) adapter_.Take(bytes[i], pacer_.Sending(lineRate_, i > 0, now));
    adapter_.EndAnswer();
    if (!bytes.empty()) unhanded_.push_back({bytes.size(), lineRate_});
    while (adapter_.HasClosed()) HandOver(true);
    MarkBoundary();
}

void HostLine::HandOver(bool wait) {
    if (wait) {
        const auto due = adapter_.NextDue();
        if (!due) return;
        std::this_thread::sleep_until(*due);
    }
    // Stamped before the write: once written, the host may already be
    // reacting, and a late stamp would cut its reaction short.
    const auto handedAt = Clock::now();
    auto packet = adapter_.TakeDue(handedAt);
    if (!packet) return;
    const bool sent = pty_.Write(packet->bytes.data(), packet->bytes.size(), handedAt + limits_.wait);
    if (!sent && pty_.Look().hostAbsent) throw HostClosed{};
    if (!sent) throw HostAway(stage_ + ": the host took no answer bytes for " + WaitText());
    log_.HandedOver();
    for (const auto lastByteAt : packet->answerEnds) {
        if (unhanded_.empty()) break;
        const SentAnswer answer = unhanded_.front();
        unhanded_.pop_front();
        log_.Answered(answer.count, answer.bitRate, handedAt, !pending_.empty(), handedAt - lastByteAt);
    }
}

void HostLine::Idle(std::chrono::nanoseconds time) {
    const auto end = Clock::now() + time;
    for (;;) {
        const auto due = adapter_.NextDue();
        if (!due || *due >= end) break;
        HandOver(true);
    }
    std::this_thread::sleep_until(end);
}

void HostLine::Reject(const std::string& what) const { throw ProtocolViolation(stage_ + ": " + what); }

void HostLine::DrainUntilClosed() {
    checking_ = false;
    for (;;) {
        pending_.clear();
        if (FillBefore(Clock::now() + limits_.wait) == Fill::TimedOut)
            throw HostAway(stage_ + ": the chip fell silent and the host neither sent nor closed for " +
                           WaitText());
    }
}

HostLine::Fill HostLine::FillBefore(Clock::time_point deadline) {
    for (;;) {
        // A packet the adapter holds is due before the host can answer it.
        const auto due = adapter_.NextDue();
        const bool handOverFirst = due && *due < deadline;
        const auto until = handOverFirst ? *due : deadline;
        // ppoll: a 1 ms latency timer needs a finer wait than poll's milliseconds.
        const auto left = std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(until - Clock::now()),
                                   std::chrono::nanoseconds::zero());
        const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                            static_cast<long>(left.count() % 1'000'000'000)};
        pollfd fds[2] = {{pty_.Fd(), POLLIN, 0}, {signals_.Fd(), POLLIN, 0}};
        const int rc = ::ppoll(fds, 2, &wait, nullptr);
        if (rc < 0 && errno != EINTR) throw SimFailure(std::string("poll: ") + std::strerror(errno));
        if (rc > 0 && fds[1].revents != 0) signals_.ThrowIfRaised();
        if (rc > 0 && fds[0].revents != 0) {
            const Take take = TakeChunk();
            if (take == Take::Data) return Fill::Data;
            if (take == Take::Closed) OnHostClosed();
        }
        if (rc == 0 && handOverFirst) {
            HandOver(true);
            continue;
        }
        if (rc == 0) return Fill::TimedOut;
    }
}

HostLine::Take HostLine::TakeChunk() {
    uint8_t chunk[512];
    const long got = pty_.Read(chunk, sizeof chunk);
    // The host's reaction ends here, not after the pacing of these bytes.
    const auto readAt = Clock::now();
    if (got < 0) return Take::Closed;
    if (got == 0) return Take::Nothing;
    if (!ChipTakes(static_cast<std::size_t>(got))) return Take::Nothing;
    const std::span<const uint8_t> bytes(chunk, static_cast<std::size_t>(got));
    CheckSettings(bytes);
    log_.HostBytes(bytes.size(), lineRate_, readAt);
    reopenExpected_ = false;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return Take::Data;
}

// The pins as the bytes arrive: the network bridge applies the host's line
// changes and data in the order sent, so a change before these bytes is in.
bool HostLine::ChipTakes(std::size_t count) {
    if (!board_ || !checking_) return true;
    const WiredBoard::State state = board_->Now();
    const bool running = state.mode == WiredBoard::Mode::BootProgram;
    if (bootServed_ != 0 && (!running || state.boots != bootServed_)) {
        board_->ResetDuring(stage_);
        throw ChipReset{};
    }
    if (!running) {
        board_->Dropped(count, state.mode);
        return false;
    }
    bootServed_ = state.boots;
    return true;
}

void HostLine::CheckSettings(std::span<const uint8_t> chunk) {
    const termios settings = pty_.Settings();
    const LineRates rates = pty_.Rates();
    lineRate_ = static_cast<int>(rates.output);
    if (!checking_) return;
    if (const auto wrong = WrongRate(rates, expectedRate_); !wrong.empty())
        Reject(wrong + " (bytes " + HexBytes(chunk) + ")");
    if (const auto wrong = NotRaw8N1(settings); !wrong.empty())
        Reject("line is not raw 8N1: " + wrong + " (bytes " + HexBytes(chunk) + ")");
}

void HostLine::OnHostClosed() {
    if (reopenExpected_) {
        WaitForReopen();
        return;
    }
    if (checking_ && !frame_.empty())
        Reject("the host closed the line after " + std::to_string(frame_.size()) +
               " bytes of a frame, with no answer due yet (" + HexBytes(frame_) + ")");
    throw HostClosed{};
}

void HostLine::WaitForReopen() {
    const auto deadline = Clock::now() + limits_.wait;
    for (;;) {
        // Rate before presence, for the same reason as in WaitForHost.
        const bool rateChanged = pty_.Rates().output != rateBeforeReopen_;
        const auto probe = pty_.Look();
        if (probe.data || !probe.hostAbsent) return;
        // The host's reopen sets the new rate; seeing it while nobody holds the
        // line means the host came back and left again without a byte.
        if (rateChanged)
            throw HostClosed{"the host reopened the line and closed it again without sending a page"};
        if (Clock::now() >= deadline)
            throw HostClosed{"the host closed the line and did not reopen it within " + WaitText()};
        Nap();
    }
}

void HostLine::CheckFaultCounts() const {
    if (limits_.hangupAfter && received_ >= *limits_.hangupAfter) throw PullThePlug{};
    if (limits_.silentAfter && received_ >= *limits_.silentAfter) throw StopAnswering{};
}

void HostLine::Nap() const {
    pollfd fd{signals_.Fd(), POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(kPresencePoll.count())) > 0) signals_.ThrowIfRaised();
}

std::string HostLine::WaitText() const {
    const auto ms = limits_.wait.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace zantor::sim
