// Win32 back end of the serial seam. Synchronous I/O: a read that asks for
// exactly the missing bytes ends the moment they are there, and under wine it
// waits in the program itself, where an overlapped read and its event cost
// several round trips to the server per answer. No wait blocks longer than a
// slice, so an abort is seen within one.
#include "SerialLine.h"
#include "WireTime.h"
#include "AdapterLatency.h"
#include "WindowsText.h"

#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <atomic>
#include <deque>

namespace zantor {

namespace {

class Win32SerialLine final : public SerialLine {
public:
    Win32SerialLine() : abortEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Win32SerialLine() override {
        Close();
        if (abortEvent_) CloseHandle(abortEvent_);
    }

    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        if (port_ != INVALID_HANDLE_VALUE) return false;
        if (aborted_) {
            error = "the program is ending";
            return false;
        }
        if (rate <= 0) {
            error = "unsupported bit rate " + std::to_string(rate);
            return false;
        }
        const std::string path = DevicePathForPortName(name);
        // Share mode 0: Windows opens a port for one program at a time.
        const HANDLE port = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        0, nullptr);
        if (port == INVALID_HANDLE_VALUE) {
            error = Reason(path, GetLastError());
            return false;
        }
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(port, &dcb)) {
            error = path + ": not a serial port (" + SystemErrorText(GetLastError()) + ")";
            CloseHandle(port);
            return false;
        }
        dcb.BaudRate = static_cast<DWORD>(rate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        // No flow control of any kind; DTR and RTS held on, as Windows opens them.
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(port, &dcb)) {
            error = path + ": cannot set " + std::to_string(rate) + " bit/s 8N1 (" + SystemErrorText(GetLastError()) +
                    ")";
            CloseHandle(port);
            return false;
        }
        SetupComm(port, kQueueSize, kQueueSize);
        PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
        port_ = port;
        readLimit_ = 0;
        if (!SetReadLimit(kSlice)) {
            error = path + ": cannot set its time-outs (" + SystemErrorText(GetLastError()) + ")";
            CloseHandle(port);
            port_ = INVALID_HANDLE_VALUE;
            return false;
        }
        rate_ = rate;
        dtr_ = rts_ = true;
        wire_.Reset();
        // Waits of a few ms would otherwise end at the next 15.6 ms tick.
        timeBeginPeriod(1);
        latency_ = {};
        const std::string com = path.substr(path.find_last_of('\\') + 1);
        latency_.timerMs = RegistryLatencyTimer(com, latency_.setting);
        latency_.fix = "in Device Manager, Ports (COM & LPT) > the adapter on " + com +
                       " > Properties > Port Settings > Advanced > Latency Timer (msec): 1";
        pending_.clear();
        return true;
    }

    void Close() override {
        if (port_ == INVALID_HANDLE_VALUE) return;
        CloseHandle(port_);
        port_ = INVALID_HANDLE_VALUE;
        timeEndPeriod(1);
        pending_.clear();
    }

    bool SetRate(int32_t rate) override {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (port_ == INVALID_HANDLE_VALUE || rate <= 0 || !GetCommState(port_, &dcb)) return false;
        dcb.BaudRate = static_cast<DWORD>(rate);
        // SetCommState applies these too: left ENABLE, it would raise a line
        // a sequence dropped, and pulse a reset wired to it.
        dcb.fDtrControl = dtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        dcb.fRtsControl = rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        if (!SetCommState(port_, &dcb)) return false;
        rate_ = rate;
        return true;
    }

    bool Purge() override {
        if (port_ == INVALID_HANDLE_VALUE || aborted_) return false;
        pending_.clear();
        return PurgeComm(port_, PURGE_RXCLEAR | PURGE_TXCLEAR) != 0;
    }

    // Bytes already pulled are counted without asking the driver: under wine
    // each ask is a round trip to the server, and an answer pulled whole
    // needs none.
    long QueuedCount() override {
        if (!pending_.empty() && !aborted_) return static_cast<long>(pending_.size());
        const long queued = SystemQueued();
        return queued < 0 ? -1 : queued;
    }

    long Read(uint8_t* dst, std::size_t max) override {
        if (port_ == INVALID_HANDLE_VALUE || aborted_) return -1;
        const long queued = pending_.size() < max ? SystemQueued() : 0;
        if (queued < 0) return -1;
        // Exactly what is queued: such a read never waits.
        if (pending_.size() < max && queued > 0 &&
            !Pull(std::min<std::size_t>(static_cast<std::size_t>(queued), max - pending_.size())))
            return -1;
        const std::size_t count = std::min(max, pending_.size());
        std::copy_n(pending_.begin(), count, dst);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(count));
        return static_cast<long>(count);
    }

    Wait WaitReadable(std::chrono::milliseconds limit, std::size_t atLeast) override {
        if (port_ == INVALID_HANDLE_VALUE || aborted_) return Wait::Gone;
        atLeast = std::max<std::size_t>(atLeast, 1);
        const auto deadline = Clock::now() + limit;
        // As on POSIX: a long answer cannot be complete before our own last
        // byte has left, so sleep until then; afterwards each read asks for
        // exactly the missing bytes and so ends the moment they are there.
        if (atLeast > kWakeFreeBytes) {
            // Rounded down: a wait ends at a timer tick, and may not end late.
            const auto sent = std::chrono::floor<std::chrono::milliseconds>(std::min(deadline, wire_.SentBy()) - Clock::now());
            const long queued = QueuedCount();
            if (queued < 0) return Wait::Gone;
            if (sent.count() > 0 && static_cast<std::size_t>(queued) < atLeast &&
                WaitForSingleObject(abortEvent_, static_cast<DWORD>(sent.count())) == WAIT_OBJECT_0)
                return Wait::Gone;
        }
        for (;;) {
            if (pending_.size() >= atLeast) return Wait::Readable;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return pending_.empty() ? Wait::TimedOut : Wait::Readable;
            // Asks for exactly the missing bytes: the read ends when they are
            // there, or at the end of its slice with what came.
            if (!SetReadLimit(static_cast<DWORD>(std::min<long long>(left.count(), kSlice)))) return Wait::Gone;
            const std::size_t before = pending_.size();
            if (!Pull(std::min<std::size_t>(atLeast - before, kQueueSize))) return Wait::Gone;
            // A read that timed out empty on a port pulled out says nothing:
            // the driver's status does.
            if (pending_.size() == before && SystemQueued() < 0) return Wait::Gone;
        }
    }

    bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds limit) override {
        if (port_ == INVALID_HANDLE_VALUE || aborted_) return false;
        const auto start = Clock::now();
        const auto deadline = start + limit;
        wire_.Wrote(count, rate_, start);
        // A driver may hold a write until its bytes are on the wire: pieces of
        // about a slice's wire time keep an abort from waiting out a long one.
        const std::size_t piece = std::max<std::size_t>(
            kSmallestPiece, static_cast<std::size_t>(std::chrono::milliseconds(kSlice) / ByteTime(rate_)));
        while (count > 0) {
            if (aborted_ || Clock::now() > deadline) return false;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>({count, piece, kQueueSize}));
            DWORD put = 0;
            if (!WriteFile(port_, src, chunk, &put, nullptr) || put == 0) return false;
            src += put;
            count -= put;
        }
        return true;
    }

    void Abort() override {
        aborted_ = true;
        SetEvent(abortEvent_);
    }

    LineLatency Latency() const override { return latency_; }

    bool HasModemLines(std::string& why) override {
        COMMPROP properties{};
        if (port_ != INVALID_HANDLE_VALUE && GetCommProperties(port_, &properties) &&
            (properties.dwProvCapabilities & (PCF_DTRDSR | PCF_RTSCTS)) == (PCF_DTRDSR | PCF_RTSCTS))
            return true;
        why = "the driver offers no DTR/RTS control";
        return false;
    }

    bool SetModemLine(ModemLine line, bool asserted, std::string& error) override {
        if (port_ == INVALID_HANDLE_VALUE || aborted_) {
            error = "the port is closed";
            return false;
        }
        const bool dtr = line == ModemLine::Dtr;
        const DWORD function = dtr ? (asserted ? SETDTR : CLRDTR) : (asserted ? SETRTS : CLRRTS);
        if (!EscapeCommFunction(port_, function)) {
            error = std::string("cannot change ") + (dtr ? "DTR" : "RTS") + ": " + SystemErrorText(GetLastError());
            return false;
        }
        (dtr ? dtr_ : rts_) = asserted;
        return true;
    }

private:
    static std::string Reason(const std::string& path, DWORD code) {
        return path + ": " + SystemErrorText(code);
    }

    // Bytes in the driver's input queue; -1 when the port is gone.
    long SystemQueued() {
        if (port_ == INVALID_HANDLE_VALUE || aborted_) return -1;
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(port_, &errors, &status)) return -1;
        return static_cast<long>(status.cbInQue);
    }

    // The longest a read may wait for its bytes; set only when it changes,
    // since under wine each change is a round trip to the server. Reads wait
    // for all they ask for, the limit bounds them; 0 would mean no bound.
    bool SetReadLimit(DWORD ms) {
        ms = std::max<DWORD>(ms, 1);
        if (ms == readLimit_) return true;
        COMMTIMEOUTS timeouts{};
        timeouts.ReadTotalTimeoutConstant = ms;
        timeouts.WriteTotalTimeoutConstant = kWriteLimit;
        if (!SetCommTimeouts(port_, &timeouts)) return false;
        readLimit_ = ms;
        return true;
    }

    // Reads up to `max` bytes into pending_, waiting at most the read limit
    // for them. False when the port is gone or the line was aborted.
    bool Pull(std::size_t max) {
        uint8_t buffer[kQueueSize];
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(max, sizeof buffer));
        if (!ReadFile(port_, buffer, want, &got, nullptr)) return false;
        pending_.insert(pending_.end(), buffer, buffer + got);
        if (got > 0) wire_.Heard();
        return !aborted_;
    }

    static constexpr DWORD kQueueSize = 4096;
    // The longest a read or a piece of a write blocks: how soon an abort is seen.
    static constexpr DWORD kSlice = 50;  // ms
    static constexpr std::size_t kSmallestPiece = 16;
    // A piece of a write that the driver has not taken by then never will.
    static constexpr DWORD kWriteLimit = 5000;  // ms
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kWakeFreeBytes = 32;  // awaited as they come, from the start
    HANDLE port_ = INVALID_HANDLE_VALUE;
    WireTime wire_;
    LineLatency latency_;
    HANDLE abortEvent_;
    int32_t rate_ = 0;
    // As last set; Windows raises both at open.
    bool dtr_ = true;
    bool rts_ = true;
    std::deque<uint8_t> pending_;
    DWORD readLimit_ = 0;
    std::atomic<bool> aborted_{false};
};

}  // namespace

std::string DevicePathForPortName(const std::string& name) {
    if (name.rfind("\\\\.\\", 0) == 0) return name;
    if (name.size() > 3 && name.size() < 12) {
        const bool isCom = (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'o' && (name[2] | 0x20) == 'm';
        const std::string digits = name.substr(3);
        if (isCom && digits.find_first_not_of("0123456789") == std::string::npos && std::stol(digits) >= 1)
            return "\\\\.\\COM" + std::to_string(std::stol(digits));
    }
    return "\\\\.\\" + name;
}

std::unique_ptr<SerialLine> MakeLocalSerialLine() { return std::make_unique<Win32SerialLine>(); }

}  // namespace zantor
