// Whether and how a job checks the flash once every page is written.
#pragma once

namespace zantor {

enum class VerifyMode {
    None,
    Sum,   // the chip's 32-bit sum of the whole user area against the image's
    Read,  // every written page read back and compared
};

}  // namespace zantor
