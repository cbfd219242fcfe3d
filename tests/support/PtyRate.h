// The rate a pseudo-terminal's line runs at, in bit/s, read from the
// kernel's own speed fields: a rate set without a Bxxxx constant shows
// there too. In a file of its own: termios2 clashes with <termios.h>.
#pragma once

#include <cstdint>

namespace zantor::test {

// Output and input rate of the terminal `fd`; 0 where it cannot be read.
struct PtyRates {
    int64_t output = 0;
    int64_t input = 0;
};
PtyRates RatesOf(int fd);

}  // namespace zantor::test
