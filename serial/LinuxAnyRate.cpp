#include "LinuxAnyRate.h"

#include <cerrno>
#include <cstring>
#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace zantor {

bool SetAnyRate(int fd, int32_t rate, std::string& why) {
#if defined(__linux__)
    if (rate <= 0) {
        why = "no rate of " + std::to_string(rate) + " bit/s";
        return false;
    }
    termios2 before{};
    if (ioctl(fd, TCGETS2, &before) != 0) {
        why = std::string("the line's settings cannot be read (") + std::strerror(errno) + ")";
        return false;
    }
    termios2 wanted = before;
    // No input bits: the input runs at the output's rate.
    wanted.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    wanted.c_cflag |= BOTHER;
    wanted.c_ispeed = wanted.c_ospeed = static_cast<speed_t>(rate);
    if (ioctl(fd, TCSETS2, &wanted) != 0) {
        why = "the line does not take " + std::to_string(rate) + " bit/s (" + std::strerror(errno) + ")";
        return false;
    }
    // A driver sets what its divider makes of the rate and reports that; a
    // rate 1 % or more away would add to the chip's own error on the wire.
    termios2 now{};
    if (ioctl(fd, TCGETS2, &now) != 0) {
        why = std::string("the line's settings cannot be read back (") + std::strerror(errno) + ")";
        return false;
    }
    const int64_t made = now.c_ospeed;
    if ((made > rate ? made - rate : rate - made) * 100 >= rate) {
        ioctl(fd, TCSETS2, &before);
        why = "the port makes " + std::to_string(made) + " bit/s of " + std::to_string(rate);
        return false;
    }
    return true;
#else
    (void)fd;
    why = "this system sets no rate without its own constant, such as " + std::to_string(rate) + " bit/s";
    return false;
#endif
}

}  // namespace zantor
