#include "SerialPort.h"

#include <algorithm>

namespace zantor {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

SerialPort::SerialPort(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& name, int32_t rate) {
    if (open_) return false;
    lastOpenError_.clear();
    if (!line_->Open(name, rate, lastOpenError_)) return false;
    open_ = true;
    gone_ = false;
    pending_.clear();
    rate_ = rate;
    name_ = name;
    return true;
}

void SerialPort::Close() {
    if (open_) line_->Close();
    linesDriven_ = false;
    open_ = false;
    gone_ = false;
    pending_.clear();
    rate_ = 0;
    name_.clear();
}

bool SerialPort::SetRate(int32_t rate) {
    if (!Usable() || !line_->SetRate(rate)) return false;
    rate_ = rate;
    return true;
}

bool SerialPort::SwitchRate(int32_t rate) {
    lastOpenError_.clear();
    if (!open_) {
        lastOpenError_ = "the port is not open";
        return false;
    }
    // Every open raises DTR and RTS for a moment: once a sequence drove
    // them, a reset wired to them would see a pulse, so the rate changes in place.
    if (!linesDriven_ && !line_->KeepsConnection()) {
        const std::string name = name_;
        Close();
        return Open(name, rate);
    }
    if (!Usable()) {
        lastOpenError_ = "the line is gone";
        return false;
    }
    pending_.clear();
    line_->Purge();
    if (line_->SetRate(rate)) {
        rate_ = rate;
        return true;
    }
    if (line_->QueuedCount() < 0) MarkGone();
    lastOpenError_ = gone_ ? "the line is gone" : "the line did not take the rate";
    return false;
}

void SerialPort::DropArrived() {
    if (!Usable()) return;
    pending_.clear();
    line_->Purge();
}

bool SerialPort::HasModemLines(std::string& why) {
    if (!open_) {
        why = "the port is closed";
        return false;
    }
    return line_->HasModemLines(why);
}

bool SerialPort::SetModemLine(ModemLine line, bool asserted, std::string& error) {
    if (!Usable()) {
        error = "the port is closed or gone";
        return false;
    }
    if (!line_->SetModemLine(line, asserted, error)) return false;
    linesDriven_ = true;
    return true;
}

bool SerialPort::Pause(milliseconds span) {
    std::unique_lock lock(pauseMutex_);
    return !pauseEnd_.wait_for(lock, span, [this] { return aborted_.load(); });
}

void SerialPort::Write(const uint8_t* source, std::size_t count) {
    if (!Usable() || count == 0) return;
    if (!line_->Write(source, count, readTimeout_)) MarkGone();
}

void SerialPort::Drain(std::size_t wanted) {
    long queued = line_->QueuedCount();
    if (queued < 0) {
        MarkGone();
        return;
    }
    std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(queued), wanted);
    if (take == 0) return;
    uint8_t buffer[4096];
    while (take > 0) {
        long got = line_->Read(buffer, std::min(take, sizeof buffer));
        if (got < 0) {
            MarkGone();
            return;
        }
        if (got == 0) return;
        pending_.insert(pending_.end(), buffer, buffer + got);
        take -= static_cast<std::size_t>(got);
    }
}

void SerialPort::ReadAvailable(uint32_t maximum, std::string& text) {
    text.clear();
    const std::size_t n = std::min(maximum, kBufferSize);
    if (!Usable() || n == 0) return;
    for (int poll = 0; poll < kAvailablePolls; ++poll) {
        if (pending_.size() < n) Drain(n - pending_.size());
        if (!pending_.empty()) {
            const std::size_t k = std::min(n, pending_.size());
            text.assign(pending_.begin(), pending_.begin() + static_cast<long>(k));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(k));
            return;
        }
        if (gone_) return;
        // Waiting in the OS instead of sleeping: an answer is taken as soon as
        // it lands, and the total wait keeps the same bound.
        if (beforeWait_) beforeWait_();
        if (line_->WaitReadable(kAvailablePollInterval) == SerialLine::Wait::Gone) {
            MarkGone();
            return;
        }
    }
}

bool SerialPort::AwaitBytes(std::size_t count) {
    if (!Usable()) return false;
    const auto deadline = Clock::now() + readTimeout_;
    while (pending_.size() < count) {
        Drain(count - pending_.size());
        if (pending_.size() >= count) break;
        if (gone_) return false;
        if (beforeWait_) beforeWait_();
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds::zero()) return false;
        const auto wait = line_->WaitReadable(left + milliseconds(1), count - pending_.size());
        if (wait == SerialLine::Wait::Gone) {
            MarkGone();
            return false;
        }
    }
    return true;
}

uint32_t SerialPort::ReadBytes(uint8_t* destination, uint32_t count) {
    if (count == 0 || !AwaitBytes(count)) return 0;
    const uint32_t k = std::min(count, kBufferSize);
    std::copy_n(pending_.begin(), k, destination);
    pending_.erase(pending_.begin(), pending_.begin() + k);
    return k;
}

void SerialPort::Abort() {
    {
        // Under the lock: a pause that is about to wait must not miss it.
        std::lock_guard lock(pauseMutex_);
        aborted_.store(true);
    }
    pauseEnd_.notify_all();
    line_->Abort();
}

void SerialPort::MarkGone() { gone_ = true; }

}  // namespace zantor
