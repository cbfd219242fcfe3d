#include "LineRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zantor::sim {

std::optional<LineRates> ReadLineRates(int fd) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return std::nullopt;
    // The kernel fills both speeds whichever way the host set them.
    return LineRates{static_cast<long>(tio.c_ospeed), static_cast<long>(tio.c_ispeed)};
}

bool SetLineRate(int fd, long rate) {
    termios2 tio{};
    if (rate <= 0 || ioctl(fd, TCGETS2, &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = tio.c_ospeed = static_cast<speed_t>(rate);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace zantor::sim
