// Monitor mode (SH/7706A): a monitor on the board answers a check, erases the
// flash with progress bytes, then takes page frames, all at 115200 bit/s.
#pragma once

#include "Chip.h"

namespace zantor::sim {

class MonitorChip final : public Chip {
public:
    MonitorChip(const DeviceProfile& device, const Faults& faults, HostLine& line, FlashImage& image)
        : device_(device), faults_(faults), line_(line), image_(image) {}
    void Serve() override;

private:
    void ExpectCommand(uint8_t expected, const char* name);
    void Erase();
    [[noreturn]] void RunAway(uint8_t count);

    const DeviceProfile& device_;
    const Faults& faults_;
    HostLine& line_;
    FlashImage& image_;
};

}  // namespace zantor::sim
