// Rates without a Bxxxx constant (250000 bit/s and the like), which Linux
// takes through termios2. Its header clashes with <termios.h>, so the call
// lives in a file of its own.
#pragma once

#include <cstdint>
#include <string>

namespace zantor {

// Sets both directions of the open terminal `fd` to `rate` bit/s and leaves
// its other settings alone. False, the line as it was and `why` set, when
// the system has no such call or the driver makes another rate of it.
bool SetAnyRate(int fd, int32_t rate, std::string& why);

}  // namespace zantor
