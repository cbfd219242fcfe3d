// The flash writer's only access to the serial line. Failures show only in
// results (false, 0, empty text); nothing here throws or prints.
#pragma once

#include "SerialLine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace zantor {

class SerialPort {
public:
    // An H8/3069F may take up to 40 s to acknowledge the erase command 0x40;
    // a shorter wait would fail good chips, so the bound sits just above it.
    static constexpr std::chrono::milliseconds kReadTimeout{45000};
    // ReadAvailable's polling: at most this many empty polls, this far apart.
    static constexpr int kAvailablePolls = 101;
    static constexpr std::chrono::milliseconds kAvailablePollInterval{5};
    // A read delivers at most this many bytes at a time.
    static constexpr uint32_t kBufferSize = 256;

    explicit SerialPort(std::unique_ptr<SerialLine> line = MakeSystemSerialLine());
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    bool Open(const std::string& name, int32_t rate);
    void Close();
    int32_t Rate() const { return rate_; }
    const std::string& Name() const { return name_; }
    // False, with the old rate kept, when the line did not take it.
    bool SetRate(int32_t rate);
    // Moves to a new rate between two exchanges, stale bytes dropped. A local
    // port is closed and opened anew at it, unless a sequence drove its DTR
    // or RTS; a line that keeps its connection (a network line) always
    // changes it in place. False, with the reason in LastOpenError(), when
    // the port did not take it.
    bool SwitchRate(int32_t rate);

    // Drops what arrived before the job spoke (a server's banner, a board's
    // chatter while it was reset), so it is never taken for the chip's answer.
    void DropArrived();

    // False, with `why`, for a port without DTR and RTS (a pseudo-terminal).
    bool HasModemLines(std::string& why);
    // False, with `error`, when the line could not be changed.
    bool SetModemLine(ModemLine line, bool asserted, std::string& error);
    // Waits `span` unless Abort() comes first; false then.
    bool Pause(std::chrono::milliseconds span);
    // True once Abort() was called: the job is being stopped.
    bool Stopped() const { return aborted_.load(); }

    // Hands every byte to the line, or marks the line gone.
    void Write(const uint8_t* source, std::size_t count);
    void ReadAvailable(uint32_t maximum, std::string& text);
    uint32_t ReadBytes(uint8_t* destination, uint32_t count);
    // Waits, within the read time-out, until `count` bytes are in and keeps
    // them for the reads that follow; false when they did not all come. An
    // answer longer than one read is then taken from the line in one go.
    bool AwaitBytes(std::size_t count);

    LineLatency Latency() const { return open_ ? line_->Latency() : LineLatency{}; }
    void Note(const std::string& text) { line_->NoteFromJob(text); }

    // The operating system's reason for the last failed Open.
    const std::string& LastOpenError() const { return lastOpenError_; }

    void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
    std::chrono::milliseconds ReadTimeout() const { return readTimeout_; }
    // Runs in the caller's thread whenever a read is about to wait for the
    // chip: work done there, once the next frame is out, delays no answer.
    void SetBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }

    // Thread-safe: ends any wait at once; from then on the line is gone.
    void Abort();
    // True when the line went away by itself (unplugged, hung up), not by Abort().
    bool LineLost() const { return gone_ && !aborted_.load(); }

private:
    // Moves up to `wanted` queued bytes from the OS into pending_.
    void Drain(std::size_t wanted);
    void MarkGone();
    bool Usable() const { return open_ && !gone_; }

    std::unique_ptr<SerialLine> line_;
    bool open_ = false;
    bool gone_ = false;  // unplugged or aborted: reads and writes return at once
    std::atomic<bool> aborted_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseEnd_;
    bool linesDriven_ = false;
    // Bytes already taken from the OS but not yet delivered; they count as
    // queued, so a read never loses what arrived beyond its count.
    std::deque<uint8_t> pending_;
    std::chrono::milliseconds readTimeout_ = kReadTimeout;
    std::string lastOpenError_;
    int32_t rate_ = 0;
    std::string name_;
    std::function<void()> beforeWait_;
};

}  // namespace zantor
