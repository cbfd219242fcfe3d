// Classic boot mode (H8/3052F, H8/3068F, SH/7045F, SH/7145F): handshake, a
// 2048-byte boot program from the host, a reopen at six times the rate, then
// page frames.
#pragma once

#include "Chip.h"

namespace zantor::sim {

class ClassicChip final : public Chip {
public:
    ClassicChip(const DeviceProfile& device, const Faults& faults, HostLine& line, FlashImage& image)
        : device_(device), faults_(faults), line_(line), image_(image) {}
    void Serve() override;

private:
    void EchoLengthByte(uint8_t expected, const char* which);
    void TakeBootProgram();

    const DeviceProfile& device_;
    const Faults& faults_;
    HostLine& line_;
    FlashImage& image_;
};

}  // namespace zantor::sim
