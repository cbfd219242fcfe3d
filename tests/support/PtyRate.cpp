#include "PtyRate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zantor::test {

PtyRates RatesOf(int fd) {
    termios2 tio{};
    if (ioctl(fd, TCGETS2, &tio) != 0) return {};
    return {tio.c_ospeed, tio.c_ispeed};
}

}  // namespace zantor::test
