// POSIX termios back end of the serial seam.
#include "SerialLine.h"
#include "WireTime.h"
#include "AdapterLatency.h"
#include "ArrivalPattern.h"
#include "LinuxAnyRate.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif

namespace zantor {

namespace {

struct RateEntry {
    int32_t rate;
    speed_t speed;
};

constexpr RateEntry kRates[] = {
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedFor(int32_t rate, speed_t& speed) {
    for (const auto& entry : kRates) {
        if (entry.rate == rate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

std::string Reason(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

// What the program itself uses `fd`'s terminal as, if anything: a job there
// would leave the user's own terminal raw under bytes meant for a chip.
const char* OwnUse(int fd) {
    if (tcgetsid(fd) >= 0) return "the terminal this program runs in";
    struct stat port {};
    if (fstat(fd, &port) != 0) return nullptr;
    static const char* const kStreams[] = {"standard input", "standard output", "standard error"};
    for (int stream = 0; stream <= 2; ++stream) {
        struct stat own {};
        if (fstat(stream, &own) != 0) continue;
        if ((port.st_dev == own.st_dev && port.st_ino == own.st_ino) ||
            (S_ISCHR(port.st_mode) && S_ISCHR(own.st_mode) && port.st_rdev == own.st_rdev))
            return kStreams[stream];
    }
    return nullptr;
}

class PosixSerialLine final : public SerialLine {
    using Clock = std::chrono::steady_clock;

public:
    PosixSerialLine() {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~PosixSerialLine() override {
        Close();
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        if (fd_ >= 0) return false;
        if (aborted_) {
            error = "the program is ending";
            return false;
        }
        const std::string path = DevicePathForPortName(name);
        if (rate <= 0) {
            error = "unsupported bit rate " + std::to_string(rate);
            return false;
        }
        // A rate without its own constant is set once the rest is in place.
        speed_t speed{};
        const bool constant = SpeedFor(rate, speed);
        // Non-blocking so that a port without carrier does not stall the open;
        // reads and writes stay non-blocking and wait in poll() with bounds.
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = Reason(path.c_str());
            return false;
        }
        if (const char* use = OwnUse(fd)) {
            error = path + ": " + use + ", not a serial port to write a chip through";
            ::close(fd);
            return false;
        }
        // TIOCEXCL alone does not stop a second open by root; flock does.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno == EWOULDBLOCK ? path + ": port is in use by another program"
                                         : Reason(path.c_str());
            ::close(fd);
            return false;
        }
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) {
            error = path + ": not a serial port (" + std::strerror(errno) + ")";
            ::close(fd);
            return false;
        }
        const termios found = tio;
        if (ioctl(fd, TIOCEXCL) != 0) {
            error = Reason(path.c_str());
            ::close(fd);
            return false;
        }
        // Cooked mode would echo, translate CR/LF and swallow XON/XOFF bytes.
        cfmakeraw(&tio);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CLOCAL | CREAD;
        tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        // Reads never block (O_NONBLOCK); VMIN only paces poll() (WakeAfter).
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
        if (constant) {
            cfsetispeed(&tio, speed);
            cfsetospeed(&tio, speed);
        }
        std::string why;
        if (tcsetattr(fd, TCSANOW, &tio) != 0 || (!constant && !SetAnyRate(fd, rate, why))) {
            error = why.empty() ? Reason(path.c_str()) : path + ": " + why;
            tcsetattr(fd, TCSANOW, &found);
            ioctl(fd, TIOCNXCL);
            ::close(fd);
            return false;
        }
        fd_ = fd;
        found_ = found;
        vmin_ = 1;
        rate_ = rate;
        wire_.Reset();
        // A reopen at a new rate keeps what was learnt: the same adapter.
        latency_ = AskLowLatency(fd, path);
        return true;
    }

    void Close() override {
        if (fd_ < 0) return;
        // Left as it was found (a terminal on it expects its modes back), all
        // but the rate: zantor-sim takes a rate change on a line its host has
        // closed for a host that came back and left, and the classic family
        // closes and reopens mid-job.
        termios back = found_, now{};
        if (tcgetattr(fd_, &now) == 0) {
            cfsetispeed(&back, cfgetispeed(&now));
            cfsetospeed(&back, cfgetospeed(&now));
        }
        // Hang-up on close would drop DTR and RTS: a reset wired to them
        // would undo what the last sequence left (a chip held, or running).
        if (linesDriven_) back.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
        tcsetattr(fd_, TCSANOW, &back);
        // On a pseudo-terminal the exclusive flag outlives the close and would
        // refuse the reopen at the new rate to a user who is not root.
        ioctl(fd_, TIOCNXCL);
        // The port is left as we found it for the next program.
#if defined(__linux__)
        serial_struct serial{};
        if (lowLatencySet_ && ioctl(fd_, TIOCGSERIAL, &serial) == 0) {
            serial.flags &= ~ASYNC_LOW_LATENCY;
            ioctl(fd_, TIOCSSERIAL, &serial);
        }
#endif
        lowLatencySet_ = false;
        linesDriven_ = false;
        ::close(fd_);
        fd_ = -1;
    }

    bool SetRate(int32_t rate) override {
        if (fd_ < 0 || rate <= 0) return false;
        speed_t speed{};
        if (SpeedFor(rate, speed)) {
            termios tio{};
            if (tcgetattr(fd_, &tio) != 0) return false;
            cfsetispeed(&tio, speed);
            cfsetospeed(&tio, speed);
            if (tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
        } else if (std::string why; !SetAnyRate(fd_, rate, why)) {
            return false;
        }
        rate_ = rate;
        return true;
    }

    bool Purge() override { return fd_ >= 0 && !aborted_ && tcflush(fd_, TCIOFLUSH) == 0; }

    long QueuedCount() override {
        if (fd_ < 0 || aborted_) return -1;
        int queued = 0;
        if (ioctl(fd_, FIONREAD, &queued) != 0) return -1;
        return queued;
    }

    long Read(uint8_t* dst, std::size_t max) override {
        if (fd_ < 0 || aborted_) return -1;
        for (;;) {
            ssize_t got = ::read(fd_, dst, max);
            if (got > 0) {
                wire_.Heard();
                return got;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            return -1;  // EOF after hang-up, or EIO from an unplugged adapter
        }
    }

    Wait WaitReadable(std::chrono::milliseconds limit, std::size_t atLeast) override {
        if (fd_ < 0 || aborted_) return Wait::Gone;
        const auto deadline = Clock::now() + limit;
        long seen = QueuedCount();
        // An answer's last byte cannot come before our own last byte has left
        // the wire, so a long answer may stream in while we sleep. A short one
        // is awaited at once: its few bytes cost no more than the sleep.
        const auto sent = std::chrono::ceil<std::chrono::microseconds>(std::min(deadline, wire_.SentBy()) - Clock::now());
        if (atLeast > kWakeFreeBytes && sent.count() > 0 && seen >= 0 && static_cast<std::size_t>(seen) < atLeast) {
            if (!SleepUnlessAborted(sent)) return Wait::Gone;
            seen = QueuedCount();
        }
        auto lookedAt = Clock::now();
        // A run of more bytes than a streaming line hands over at once: the
        // line passes this answer on in packets, and waking for each of them
        // tells nothing more; the kernel wakes us once the rest is there.
        bool inPackets = false;
        for (;;) {
            if (seen < 0) return Wait::Gone;
            // The terminal counts no further than VMIN allows: past that the
            // caller takes what is there and waits again for the rest.
            if (static_cast<std::size_t>(seen) >= std::min(atLeast, kMaxVmin)) return Wait::Readable;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return Wait::TimedOut;
            const std::size_t missing = atLeast - static_cast<std::size_t>(seen);
            if (arrivals_.Streams() && missing > ArrivalPattern::kTailBytes) {
                // What has not come yet needs at least its own wire time.
                const auto pause = std::min(std::chrono::ceil<std::chrono::microseconds>(left),
                                            ByteTime(rate_) * static_cast<long>(missing - ArrivalPattern::kTailBytes));
                if (!SleepUnlessAborted(pause)) return Wait::Gone;
            } else {
                // Woken by the kernel the moment the bytes are there; while the
                // line's habit is unknown, at each run it hands over.
                WakeAfter(arrivals_.Streams() || inPackets ? atLeast : static_cast<std::size_t>(seen) + 1);
                const Wait woke = PollReadable(deadline);
                if (woke != Wait::Readable) return woke;
            }
            const long now = QueuedCount();
            const auto at = Clock::now();
            if (now > seen) {
                arrivals_.Arrived(static_cast<std::size_t>(now - seen),
                                  std::chrono::duration_cast<std::chrono::microseconds>(at - lookedAt), ByteTime(rate_),
                                  seen > 0);
                if (seen > 0 && static_cast<std::size_t>(now - seen) > ArrivalPattern::kStreamRunBytes) inPackets = true;
            }
            seen = now;
            lookedAt = at;
        }
    }

    bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds limit) override {
        if (fd_ < 0 || aborted_) return false;
        const auto start = Clock::now();
        const auto deadline = start + limit;
        wire_.Wrote(count, rate_, start);
        while (count > 0) {
            ssize_t put = ::write(fd_, src, count);
            if (put > 0) {
                src += put;
                count -= static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || aborted_) return false;
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, wake_[0] >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1) < 0 &&
                errno != EINTR)
                return false;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
        }
        return true;
    }

    // Permanent for this line: a job being ended must not reopen the port.
    void Abort() override {
        aborted_ = true;
        if (wake_[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
        }
    }

    LineLatency Latency() const override { return latency_; }

    // A pseudo-terminal answers ENOTTY: it has no modem lines.
    bool HasModemLines(std::string& why) override {
        int lines = 0;
        if (fd_ >= 0 && ioctl(fd_, TIOCMGET, &lines) == 0) return true;
        why = std::string("the port cannot report its modem lines (") + std::strerror(fd_ < 0 ? EBADF : errno) + ")";
        return false;
    }

    bool SetModemLine(ModemLine line, bool asserted, std::string& error) override {
        if (fd_ < 0 || aborted_) {
            error = "the port is closed";
            return false;
        }
        int bit = line == ModemLine::Dtr ? TIOCM_DTR : TIOCM_RTS;
        if (ioctl(fd_, asserted ? TIOCMBIS : TIOCMBIC, &bit) != 0) {
            error = std::string("cannot change ") + (line == ModemLine::Dtr ? "DTR" : "RTS") + ": " +
                    std::strerror(errno);
            return false;
        }
        if (!linesDriven_) {
            // Taken off at once, not only at close: a program that dies keeps the lines too.
            termios tio{};
            if (tcgetattr(fd_, &tio) == 0 && (tio.c_cflag & HUPCL)) {
                tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
                tcsetattr(fd_, TCSANOW, &tio);
            }
            linesDriven_ = true;
        }
        return true;
    }

private:
    Wait PollReadable(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int rc = ::poll(fds, wake_[0] >= 0 ? 2 : 1, static_cast<int>(std::max<long>(left.count(), 0)));
        if (aborted_) return Wait::Gone;
        if (rc < 0) return errno == EINTR ? Wait::TimedOut : Wait::Gone;
        if (rc == 0) return Wait::TimedOut;
        if (fds[0].revents & POLLIN) return Wait::Readable;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return Wait::Gone;
        return Wait::TimedOut;
    }

    // Any user may ask a driver to pass bytes on at once; FTDI's then drops
    // its latency timer to 1 ms. Ports without the setting (a pseudo-terminal,
    // an on-board UART) say no, and that is fine. System-wide settings stay.
    LineLatency AskLowLatency(int fd, const std::string& path) {
        LineLatency latency;
#if defined(__linux__)
        serial_struct serial{};
        if (ioctl(fd, TIOCGSERIAL, &serial) == 0) {
            if (serial.flags & ASYNC_LOW_LATENCY) {
                latency.lowLatency = LineLatency::Request::Taken;
            } else {
                serial.flags |= ASYNC_LOW_LATENCY;
                lowLatencySet_ = ioctl(fd, TIOCSSERIAL, &serial) == 0;
                latency.lowLatency = lowLatencySet_ ? LineLatency::Request::Taken : LineLatency::Request::Refused;
            }
        }
        latency.timerMs = SysfsLatencyTimer(path, "/sys", latency.setting);
        latency.fix = std::string("as root, put the line '") + kLatencyUdevRule +
                      "' into /etc/udev/rules.d/99-usb-serial-latency.rules, then plug the adapter in again";
#else
        (void)fd;
        (void)path;
#endif
        return latency;
    }

    // The terminal's poll() reports input only once VMIN bytes are queued
    // (with VTIME 0): a page's echo then costs one wake-up, not one a byte.
    void WakeAfter(std::size_t count) {
        const auto wanted = static_cast<cc_t>(std::clamp<std::size_t>(count, 1, kMaxVmin));
        if (wanted == vmin_) return;
        termios tio{};
        if (tcgetattr(fd_, &tio) != 0) return;
        tio.c_cc[VMIN] = wanted;
        if (tcsetattr(fd_, TCSANOW, &tio) == 0) vmin_ = wanted;
    }

    // False when Abort() ended the sleep.
    bool SleepUnlessAborted(std::chrono::microseconds pause) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
        const timespec span{static_cast<time_t>(seconds.count()),
                            static_cast<long>((pause - seconds).count()) * 1000};
        pollfd wake{wake_[0], POLLIN, 0};
        ::ppoll(&wake, wake_[0] >= 0 ? 1 : 0, &span, nullptr);
        return !aborted_;
    }

    static constexpr std::size_t kMaxVmin = 255;
    // Up to this many bytes are awaited as they come, from the start.
    static constexpr std::size_t kWakeFreeBytes = 32;
    int fd_ = -1;
    LineLatency latency_;
    bool lowLatencySet_ = false;  // by us, so taken back at close
    bool linesDriven_ = false;    // a sequence set DTR or RTS: no hang-up at close
    WireTime wire_;
    ArrivalPattern arrivals_;
    termios found_{};  // the port's settings before Open
    int32_t rate_ = 0;
    cc_t vmin_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> aborted_{false};
};

}  // namespace

std::string DevicePathForPortName(const std::string& name) {
    // A name with a slash is a path, relative ones too (./link).
    if (name.find('/') != std::string::npos) return name;
    if (name.size() > 3) {
        const std::string prefix = name.substr(0, 3);
        const std::string digits = name.substr(3);
        const bool isCom = (prefix[0] | 0x20) == 'c' && (prefix[1] | 0x20) == 'o' &&
                           (prefix[2] | 0x20) == 'm';
        const bool allDigits = digits.find_first_not_of("0123456789") == std::string::npos;
        if (isCom && allDigits && digits.size() < 9) {
            const long n = std::stol(digits);
            if (n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
        }
    }
    return "/dev/" + name;
}

std::unique_ptr<SerialLine> MakeLocalSerialLine() { return std::make_unique<PosixSerialLine>(); }

}  // namespace zantor
