// Inquiry/selection boot mode (H8/3069F): handshake, then a fixed series of
// commands that select device, clock mode and bit rate, then 128-byte
// programming frames and an end frame.
#pragma once

#include "Chip.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zantor::sim {

class InquiryChip final : public Chip {
public:
    InquiryChip(const DeviceProfile& device, const Faults& faults, HostLine& line, FlashImage& image)
        : device_(device), faults_(faults), line_(line), image_(image) {}
    void Serve() override;

    // One command of the series, in the order a host must send them.
    struct Step {
        uint8_t command;
        const char* name;
        bool refusedWithNak;  // single-byte commands: 0x15; others: error byte and code
        void (InquiryChip::*serve)(const Step&);
    };

private:
    static const Step kSeries[];

    void RunStep(const Step& step);
    void QueryDevice(const Step& step);
    void SelectDevice(const Step& step);
    void QueryClockMode(const Step& step);
    void SelectClockMode(const Step& step);
    void SetBitRate(const Step& step);
    // Empty when the chip makes `asked` bit/s closely enough, else why not.
    std::string RateNotMade(int asked) const;
    void Acknowledge(const Step& step);
    void EraseFlash(const Step& step);
    void QueryUserArea(const Step& step);
    void QueryProgramUnit(const Step& step);

    bool Failing(const Step& step) const { return faults_.failCommand == step.command; }
    void Refuse(const Step& step);
    void Ack(const Step& step);
    void Respond(const Step& step, std::span<const uint8_t> data);
    // Reads size byte, data and checksum after the command byte; checks both.
    std::vector<uint8_t> ReadFrameData(const Step& step, std::size_t size);

    void Program();
    // True for the end frame.
    bool ServeProgrammingFrame(unsigned& frames);
    void CheckAddress(uint32_t address);
    void ServeEndFrame();

    const DeviceProfile& device_;
    const Faults& faults_;
    HostLine& line_;
    FlashImage& image_;
    std::optional<uint32_t> lastAddress_;
};

}  // namespace zantor::sim
