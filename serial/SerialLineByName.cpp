// The line behind a port name, chosen when the name is known: at Open.
#include "SerialLine.h"

#include <atomic>
#include <mutex>

namespace zantor {

namespace {

class SerialLineByName final : public SerialLine {
public:
    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        const bool network = IsNetworkPortName(name);
        {
            std::lock_guard lock(mutex_);
            if (aborted_) {
                error = "the program is ending";
                return false;
            }
            // The same kind of line is kept: a reopen keeps what it learnt.
            if (!line_ || network != network_) {
                line_ = network ? MakeNetworkSerialLine() : MakeLocalSerialLine();
                network_ = network;
            }
        }
        return line_->Open(name, rate, error);
    }
    void Close() override {
        if (line_) line_->Close();
    }
    bool SetRate(int32_t rate) override { return line_ && line_->SetRate(rate); }
    long QueuedCount() override { return line_ ? line_->QueuedCount() : -1; }
    long Read(uint8_t* dst, std::size_t max) override { return line_ ? line_->Read(dst, max) : -1; }
    Wait WaitReadable(std::chrono::milliseconds limit, std::size_t atLeast) override {
        return line_ ? line_->WaitReadable(limit, atLeast) : Wait::Gone;
    }
    bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds limit) override {
        return line_ && line_->Write(src, count, limit);
    }
    void Abort() override {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        if (line_) line_->Abort();
    }
    LineLatency Latency() const override { return line_ ? line_->Latency() : LineLatency{}; }
    bool Purge() override { return line_ && line_->Purge(); }
    bool KeepsConnection() const override { return line_ && line_->KeepsConnection(); }
    std::vector<Note> TakeNotes() override { return line_ ? line_->TakeNotes() : std::vector<Note>{}; }

private:
    // Guards line_'s replacement against an Abort from another thread.
    std::mutex mutex_;
    std::unique_ptr<SerialLine> line_;
    bool network_ = false;
    bool aborted_ = false;
};

}  // namespace

std::unique_ptr<SerialLine> MakeSystemSerialLine() { return std::make_unique<SerialLineByName>(); }

}  // namespace zantor
