// A pseudo-terminal whose slave stands in for a serial port, so a test sees
// which rate a job opened it at.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slavePath_ = ptsname(master_);
        // Held open so the line's settings outlive the job's own descriptor.
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    ~PseudoTerminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }

    bool IsOpen() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }

    void SetSpeed(speed_t speed) {
        termios settings{};
        tcgetattr(slave_, &settings);
        cfsetispeed(&settings, speed);
        cfsetospeed(&settings, speed);
        tcsetattr(slave_, TCSANOW, &settings);
    }
    speed_t Speed() const {
        termios settings{};
        tcgetattr(slave_, &settings);
        return cfgetospeed(&settings);
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};
