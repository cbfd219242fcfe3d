// What an H8/3069F answers in its programming/erasing wait state, after the
// end frame: the two sum checks, the blank check and memory read. Serves
// them until the host closes the line; any other command breaks the job.
#pragma once

#include "Faults.h"
#include "FlashImage.h"
#include "HostLine.h"

#include <cstdint>

namespace zantor::sim {

class ReadBackCommands {
public:
    ReadBackCommands(const Faults& faults, HostLine& line, const FlashImage& image)
        : faults_(faults), line_(line), image_(image) {}

    // Returns only by a throw of JobEnd.h (the host's close among them).
    [[noreturn]] void Serve();

private:
    // The flash as a read sees it: a --flash-corrupt byte inverted.
    uint8_t ReadFlash(uint32_t address) const;
    void SumCheck(uint8_t command, uint8_t response, uint32_t sum);
    void BlankCheck();
    void MemoryRead();
    void Error(uint8_t code);

    const Faults& faults_;
    HostLine& line_;
    const FlashImage& image_;
};

}  // namespace zantor::sim
