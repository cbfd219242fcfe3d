// A pseudo-terminal for tests: the test holds the master side and plays
// the other end of the line; the code under test opens the slave by path.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace zantor::test {

class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            char name[128];
            if (ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
        }
        // The slave keeps the kernel's cooked defaults: the port must make
        // the line raw itself.
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool Ok() const { return master_ >= 0 && !slave_.empty(); }
    const std::string& SlavePath() const { return slave_; }
    int Master() const { return master_; }

    // Hang up, as an unplugged adapter does.
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    void Send(const std::vector<uint8_t>& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    // Up to `count` bytes, waiting at most `limit` for them all.
    std::vector<uint8_t> Receive(std::size_t count,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) const {
        std::vector<uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (out.size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd fd{master_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
            if (!(fd.revents & POLLIN)) break;
            uint8_t buffer[4096];
            const std::size_t want = std::min(sizeof buffer, count - out.size());
            const ssize_t n = ::read(master_, buffer, want);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }

    // The line settings the slave side holds (Linux reports them on the master).
    termios SlaveSettings() const {
        termios tio{};
        tcgetattr(master_, &tio);
        return tio;
    }
    speed_t Speed() const {
        const termios tio = SlaveSettings();
        return cfgetospeed(&tio);
    }
    // Sets the slave's rate before anyone opens it, so a test sees who changed it.
    void SetSpeed(speed_t speed) const {
        termios tio = SlaveSettings();
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        tcsetattr(master_, TCSANOW, &tio);
    }

private:
    int master_ = -1;
    std::string slave_;
};

}  // namespace zantor::test
