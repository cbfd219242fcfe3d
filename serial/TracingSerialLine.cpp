#include "TracingSerialLine.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace zantor {

namespace {

using Clock = TraceFile::Clock;
using std::chrono::milliseconds;

constexpr std::size_t kBytesPerLine = 16;
// Bytes from the chip that arrive this close together are one answer; after
// such a pause the run so far is written, so a killed program keeps it.
constexpr milliseconds kAnswerGap{50};

std::string Seconds(Clock::duration span) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(span).count());
    return text;
}

class TracingSerialLine final : public SerialLine {
public:
    TracingSerialLine(std::unique_ptr<SerialLine> line, std::shared_ptr<TraceFile> trace, std::string tag)
        : line_(std::move(line)), trace_(std::move(trace)), tag_(tag.empty() ? "" : tag + " ") {}

    ~TracingSerialLine() override {
        std::lock_guard lock(mutex_);
        Flush();
    }

    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        const auto at = Clock::now();
        const bool opened = line_->Open(name, rate, error);
        std::lock_guard lock(mutex_);
        Flush();
        gone_ = false;
        open_ = opened;
        if (opened) rate_ = rate;
        Event(at, "open " + name + " at " + std::to_string(rate) + " bit/s" + (opened ? "" : " failed: " + error));
        WriteNotes();
        if (opened) Event(Clock::now(), LatencyFound(line_->Latency()));
        return opened;
    }

    LineLatency Latency() const override { return line_->Latency(); }
    bool KeepsConnection() const override { return line_->KeepsConnection(); }
    std::vector<Note> TakeNotes() override { return {}; }  // written here as they come

    bool Purge() override {
        const auto at = Clock::now();
        const bool purged = line_->Purge();
        std::lock_guard lock(mutex_);
        Flush();
        Event(at, purged ? "purge: bytes not yet read or sent dropped" : "purge refused by the line");
        WriteNotes();
        return purged;
    }

    void NoteFromJob(const std::string& text) override {
        std::lock_guard lock(mutex_);
        Flush();
        Event(Clock::now(), "note: " + text);
    }

    bool HasModemLines(std::string& why) override {
        const bool has = line_->HasModemLines(why);
        std::lock_guard lock(mutex_);
        Flush();
        WriteNotes();
        if (!has) Event(Clock::now(), "no DTR/RTS lines: " + why);
        return has;
    }

    bool SetModemLine(ModemLine line, bool asserted, std::string& error) override {
        const auto at = Clock::now();
        const bool set = line_->SetModemLine(line, asserted, error);
        std::lock_guard lock(mutex_);
        Flush();
        Event(at, std::string(line == ModemLine::Dtr ? "DTR " : "RTS ") + (asserted ? "asserted" : "deasserted") +
                      (set ? "" : " failed: " + error));
        // A network line's own notes, told after the change they are about.
        WriteNotes();
        return set;
    }

    void Close() override {
        line_->Close();
        std::lock_guard lock(mutex_);
        Flush();
        Event(Clock::now(), "close");
        rate_ = 0;
        open_ = false;
    }

    bool SetRate(int32_t rate) override {
        const auto at = Clock::now();
        const bool set = line_->SetRate(rate);
        std::lock_guard lock(mutex_);
        Flush();
        if (set) {
            Event(at, "rate " + std::to_string(rate) + " bit/s");
            rate_ = rate;
        } else {
            Event(at, "rate " + std::to_string(rate) + " bit/s refused by the system, still " +
                          std::to_string(rate_) + " bit/s");
        }
        WriteNotes();
        return set;
    }

    long QueuedCount() override {
        const long queued = line_->QueuedCount();
        if (queued < 0) NoteGone();
        return queued;
    }

    long Read(uint8_t* dst, std::size_t max) override {
        const long got = line_->Read(dst, max);
        if (got > 0) {
            std::lock_guard lock(mutex_);
            Append(Direction::Received, dst, static_cast<std::size_t>(got), Clock::now());
        } else if (got < 0) {
            NoteGone();
        }
        return got;
    }

    Wait WaitReadable(milliseconds limit, std::size_t atLeast) override {
        const auto start = Clock::now();
        bool answerPending = false;
        {
            std::lock_guard lock(mutex_);
            // What was sent is whole once the host waits for the answer.
            answerPending = AnswerPending();
            if (!answerPending) EndRun();
        }
        Wait result = Wait::TimedOut;
        if (answerPending && limit > kAnswerGap) {
            result = line_->WaitReadable(kAnswerGap, atLeast);
            if (result == Wait::TimedOut) {
                {
                    std::lock_guard lock(mutex_);
                    EndRun();
                }
                const auto left = std::chrono::ceil<milliseconds>(start + limit - Clock::now());
                if (left > milliseconds::zero()) result = line_->WaitReadable(left, atLeast);
            }
        } else {
            result = line_->WaitReadable(limit, atLeast);
        }
        if (result == Wait::TimedOut) {
            std::lock_guard lock(mutex_);
            if (!quiet_) quiet_ = Quiet{start, {}, 0};
            quiet_->span = Clock::now() - quiet_->start;
            ++quiet_->waits;
        } else if (result == Wait::Gone) {
            NoteGone();
        }
        return result;
    }

    bool Write(const uint8_t* src, std::size_t count, milliseconds limit) override {
        {
            std::lock_guard lock(mutex_);
            Append(Direction::Sent, src, count, Clock::now());
        }
        const bool written = line_->Write(src, count, limit);
        if (!written) {
            std::lock_guard lock(mutex_);
            Flush();
            Event(Clock::now(), "the line did not take those " + std::to_string(count) + " bytes within " +
                                    Seconds(limit));
        }
        return written;
    }

    void Abort() override {
        {
            // Before the wake: the woken wait must not take the stop for an unplugged line.
            std::lock_guard lock(mutex_);
            aborted_ = true;
            // A job that is over is aborted too, as its owner lets it go.
            if (open_) {
                Flush();
                Event(Clock::now(), "abort: the job is being stopped");
            }
        }
        line_->Abort();
    }

private:
    enum class Direction { Sent, Received };
    struct Run {
        Direction direction;
        Clock::time_point start;
        std::vector<uint8_t> bytes;
    };
    // Waits in a row that ended with nothing, told as one line.
    struct Quiet {
        Clock::time_point start;
        Clock::duration span;
        int waits;
    };

    // The members below are guarded by mutex_.
    void Append(Direction direction, const uint8_t* bytes, std::size_t count, Clock::time_point at) {
        if (quiet_) Flush();
        if (run_ ? run_->direction != direction : lastDirection_ != direction) EndRun();
        for (std::size_t i = 0; i < count; ++i) {
            if (!run_) run_ = Run{direction, at, {}};
            run_->bytes.push_back(bytes[i]);
            if (run_->bytes.size() == kBytesPerLine) WriteRun();
        }
    }

    // A full line like the one before it of the same run is only counted
    // (zero bursts, erased pages), and told as one line when the run changes.
    void WriteRun() {
        const bool full = run_->bytes.size() == kBytesPerLine;
        if (full && !lastFull_.empty() && lastDirection_ == run_->direction && lastFull_ == run_->bytes) {
            if (alike_ == 0) alikeStart_ = run_->start;
            ++alike_;
            run_.reset();
            return;
        }
        WriteAlike();
        std::string hex, text;
        for (const uint8_t byte : run_->bytes) {
            char digits[4];
            std::snprintf(digits, sizeof digits, "%02X ", byte);
            hex += digits;
            text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
        }
        hex.resize(kBytesPerLine * 3, ' ');
        trace_->WriteLine(trace_->Stamp(run_->start) + " " + tag_ + Arrow(run_->direction) + hex + "|" + text + "|");
        lastDirection_ = run_->direction;
        lastFull_ = full ? std::move(run_->bytes) : std::vector<uint8_t>();
        run_.reset();
    }

    void WriteAlike() {
        if (alike_ > 0)
            trace_->WriteLine(trace_->Stamp(alikeStart_) + " " + tag_ + Arrow(lastDirection_) + "* " +
                              std::to_string(alike_) + " more line" + (alike_ == 1 ? "" : "s") + " alike (" +
                              std::to_string(alike_ * kBytesPerLine) + " bytes)");
        alike_ = 0;
    }

    static const char* Arrow(Direction direction) { return direction == Direction::Sent ? "-> " : "<- "; }

    // Bytes from the chip not yet written: more of them may still come.
    bool AnswerPending() const {
        if (run_) return run_->direction == Direction::Received;
        return lastDirection_ == Direction::Received && (alike_ > 0 || !lastFull_.empty());
    }

    void EndRun() {
        if (run_) WriteRun();
        WriteAlike();
        lastFull_.clear();
    }

    // Whatever is held back, in the order it happened.
    void Flush() {
        EndRun();
        if (quiet_) {
            Event(quiet_->start, "nothing came for " + Seconds(quiet_->span) +
                                     (quiet_->waits == 1 ? " (the wait timed out)"
                                                         : " (" + std::to_string(quiet_->waits) + " waits timed out)"));
            quiet_.reset();
        }
    }

    static std::string LatencyFound(const LineLatency& latency) {
        std::string found;
        switch (latency.lowLatency) {
        case LineLatency::Request::NoSuchSetting: found = "the driver has no low-latency setting"; break;
        case LineLatency::Request::Taken: found = "the driver passes bytes on at once (low latency)"; break;
        case LineLatency::Request::Refused: found = "the driver refused low latency"; break;
        }
        if (latency.timerMs >= 0)
            found += "; adapter latency timer " + std::to_string(latency.timerMs) + " ms (" + latency.setting + ")";
        return found;
    }

    // What the line told of itself (a network line's negotiation).
    void WriteNotes() {
        for (const Note& note : line_->TakeNotes()) Event(note.at, note.text);
    }

    void Event(Clock::time_point at, const std::string& what) {
        trace_->WriteLine(trace_->Stamp(at) + " " + tag_ + "== " + what);
    }

    void NoteGone() {
        std::lock_guard lock(mutex_);
        if (gone_ || aborted_) return;
        gone_ = true;
        Flush();
        WriteNotes();
        Event(Clock::now(), "the line went away");
    }

    const std::unique_ptr<SerialLine> line_;
    const std::shared_ptr<TraceFile> trace_;
    const std::string tag_;
    std::mutex mutex_;
    std::optional<Run> run_;
    std::optional<Quiet> quiet_;
    std::vector<uint8_t> lastFull_;  // the last full line written, while its run goes on
    Direction lastDirection_ = Direction::Sent;
    std::size_t alike_ = 0;
    Clock::time_point alikeStart_;
    int32_t rate_ = 0;
    bool open_ = false;
    bool gone_ = false;
    bool aborted_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> MakeTracingSerialLine(std::unique_ptr<SerialLine> line,
                                                  std::shared_ptr<TraceFile> trace, std::string tag) {
    return std::make_unique<TracingSerialLine>(std::move(line), std::move(trace), std::move(tag));
}

void WriteTraceNote(TraceFile& trace, const std::string& text) {
    trace.WriteLine(trace.Stamp(TraceFile::Clock::now()) + " == note: " + text);
}

std::unique_ptr<SerialLine> MakeSystemSerialLine(const std::shared_ptr<TraceFile>& trace, std::string tag) {
    auto line = MakeSystemSerialLine();
    return trace ? MakeTracingSerialLine(std::move(line), trace, std::move(tag)) : std::move(line);
}

}  // namespace zantor
