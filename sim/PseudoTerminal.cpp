#include "PseudoTerminal.h"

#include "JobEnd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>

namespace zantor::sim {

namespace {

[[noreturn]] void FailSetUp(const std::string& step) {
    throw SimFailure("cannot set up the pseudo-terminal: " + step + ": " + std::strerror(errno));
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
    master_ = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_.Valid()) FailSetUp("posix_openpt");
    if (grantpt(Fd()) != 0) FailSetUp("grantpt");
    if (unlockpt(Fd()) != 0) FailSetUp("unlockpt");
    const char* name = ptsname(Fd());
    if (!name) FailSetUp("ptsname");
    slavePath_ = name;

    termios raw{};
    if (tcgetattr(Fd(), &raw) != 0) FailSetUp("tcgetattr");
    cfmakeraw(&raw);
    if (tcsetattr(Fd(), TCSANOW, &raw) != 0) FailSetUp("tcsetattr");
    if (tcgetattr(Fd(), &atStart_) != 0) FailSetUp("tcgetattr");

    // Until a slave has been opened once, Linux shows no hang-up on the master,
    // so "nobody there" would look like "host there and silent". One open and
    // close of our own makes the hang-up state mean what it says.
    UniqueFd slave(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave.Valid()) FailSetUp("open " + slavePath_);
}

PseudoTerminal::Probe PseudoTerminal::Look() const {
    pollfd fd{Fd(), POLLIN, 0};
    Probe probe;
    if (::poll(&fd, 1, 0) < 0) return probe;
    probe.data = (fd.revents & POLLIN) != 0;
    probe.hostAbsent = (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return probe;
}

long PseudoTerminal::Read(uint8_t* dst, std::size_t max) {
    for (;;) {
        const ssize_t got = ::read(Fd(), dst, max);
        if (got > 0) return got;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;  // EIO: the slave is closed and its last bytes were taken
    }
}

bool PseudoTerminal::Write(const uint8_t* src, std::size_t count,
                           std::chrono::steady_clock::time_point deadline) {
    while (count > 0) {
        const ssize_t put = ::write(Fd(), src, count);
        if (put > 0) {
            src += put;
            count -= static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{Fd(), POLLOUT, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count()) + 1) < 0 && errno != EINTR) return false;
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
    return true;
}

termios PseudoTerminal::Settings() const {
    termios settings{};
    if (tcgetattr(Fd(), &settings) != 0)
        throw SimFailure(std::string("tcgetattr on the pseudo-terminal: ") + std::strerror(errno));
    return settings;
}

LineRates PseudoTerminal::Rates() const {
    const auto rates = ReadLineRates(Fd());
    if (!rates) throw SimFailure(std::string("TCGETS2 on the pseudo-terminal: ") + std::strerror(errno));
    return *rates;
}

}  // namespace zantor::sim
