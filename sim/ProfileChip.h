// A chip of the inquiry/selection boot mode played from a profile: it
// answers every inquiry with what the profile says, takes the selections in
// their order, and checks the host as the manuals' chips do, answering a
// mistake with the manuals' error codes rather than ending the job.
#pragma once

#include "Chip.h"
#include "ChipProfile.h"

#include <cstdint>
#include <span>
#include <vector>

namespace zantor::sim {

class ProfileChip final : public Chip {
public:
    ProfileChip(const ChipProfile& profile, const DeviceProfile& device, const Faults& faults, HostLine& line,
                FlashImage& image)
        : profile_(profile), device_(device), faults_(faults), line_(line), image_(image) {}
    void Serve() override;

private:
    enum class State { Device, ClockMode, BitRate, Inquiries, ProgramSelection, ProgramData };

    void Answer(uint8_t command, const std::vector<uint8_t>& data, bool wideSize = false);
    void Error(uint8_t command, uint8_t code);
    // Size byte, data and checksum after the command; empty with the error
    // answered when the sum is wrong or the size is not `size`.
    bool ReadFrame(uint8_t command, std::vector<uint8_t>& data, int size = -1);

    void Inquire(uint8_t command);
    void SelectDevice();
    void SelectClockMode();
    void SetBitRate();
    // Empty when the chip accepts the frame's values, else its error code.
    uint8_t CheckBitRate(const std::vector<uint8_t>& data, uint32_t& peripheralHz) const;
    void Erase();
    void Program();
    void SumCheck();
    void MemoryRead();

    bool InUserArea(uint32_t first, uint32_t last) const;
    // The flash as a read sees it: a --flash-corrupt byte inverted.
    uint8_t ReadFlash(uint32_t address) const;
    // --fail-command: the command refused with its error code.
    void RefuseOnPurpose(uint8_t command);

    const ChipProfile& profile_;
    const DeviceProfile& device_;
    const Faults& faults_;
    HostLine& line_;
    FlashImage& image_;
    State state_ = State::Device;
    std::vector<bool> programmed_;  // one per unit of the image
    unsigned frames_ = 0;           // programming frames taken, for --nak-frame
};

// Whether a peripheral clock makes `rate` within the manuals' 4 %.
bool MakesRate(uint32_t peripheralHz, uint32_t rate);

}  // namespace zantor::sim
