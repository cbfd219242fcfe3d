#include "TComport.h"

#include <algorithm>

namespace zantor {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

TComport::TComport(std::unique_ptr<SerialLine> line) : line_(std::move(line)) {}

TComport::~TComport() { Close(); }

void TComport::Init() {
    Close();
}

bool TComport::Open(const std::string& name, int32_t rate) {
    LastReadCount = 0;
    if (open_) return false;
    lastOpenError_.clear();
    if (!line_->Open(name, rate, lastOpenError_)) return false;
    open_ = true;
    gone_ = false;
    pending_.clear();
    BaudRate = rate;
    PortName = name;
    return true;
}

void TComport::Close() {
    if (open_) line_->Close();
    open_ = false;
    gone_ = false;
    pending_.clear();
    BaudRate = 0;
    PortName.clear();
}

void TComport::SetBaudRate(int32_t rate) {
    if (!Usable()) return;
    if (line_->SetRate(rate)) BaudRate = rate;
}

uint32_t TComport::WriteString(const std::string& text) {
    if (!Usable()) return 0;
    std::size_t n = std::min<std::size_t>(text.find('\0'), text.size());
    n = std::min<std::size_t>(n, kBufferSize - 1);
    if (n == 0) return 0;
    if (!line_->Write(reinterpret_cast<const uint8_t*>(text.data()), n, readTimeout_)) {
        MarkGone();
        return 0;
    }
    return static_cast<uint32_t>(n);
}

void TComport::WriteBytes(const uint8_t* source, uint32_t count) {
    if (!Usable() || count == 0) return;
    count = std::min(count, kBufferSize);
    if (!line_->Write(source, count, readTimeout_)) MarkGone();
}

void TComport::Drain(std::size_t wanted) {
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

void TComport::ReadAvailable(uint32_t maximum, std::string& text) {
    text.clear();
    const std::size_t n = std::min(maximum, kBufferSize);
    if (!Usable() || n == 0) return;
    for (int poll = 0; poll < kAvailablePolls; ++poll) {
        if (pending_.size() < n) Drain(n - pending_.size());
        if (!pending_.empty()) {
            const std::size_t k = std::min(n, pending_.size());
            text.assign(pending_.begin(), pending_.begin() + static_cast<long>(k));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(k));
            LastReadCount = static_cast<uint32_t>(k);
            return;
        }
        if (gone_) return;
        // Waiting in the OS instead of sleeping: an answer is taken as soon as
        // it lands, and the total wait keeps the same bound.
        if (line_->WaitReadable(kAvailablePollInterval) == SerialLine::Wait::Gone) {
            MarkGone();
            return;
        }
    }
}

uint32_t TComport::ReadBytes(uint8_t* destination, uint32_t count) {
    if (!Usable() || count == 0) return 0;
    const auto deadline = Clock::now() + readTimeout_;
    while (pending_.size() < count) {
        Drain(count - pending_.size());
        if (pending_.size() >= count) break;
        if (gone_) return 0;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds::zero()) return 0;
        const auto wait = line_->WaitReadable(left + milliseconds(1));
        if (wait == SerialLine::Wait::Gone) {
            MarkGone();
            return 0;
        }
    }
    const uint32_t k = std::min(count, kBufferSize);
    std::copy_n(pending_.begin(), k, destination);
    pending_.erase(pending_.begin(), pending_.begin() + k);
    LastReadCount = k;
    return k;
}

void TComport::Abort() {
    aborted_.store(true);
    line_->Abort();
}

void TComport::MarkGone() { gone_ = true; }

}  // namespace zantor
