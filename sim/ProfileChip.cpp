#include "ProfileChip.h"

#include "BitRateHandshake.h"
#include "HexText.h"
#include "InquiryBytes.h"
#include "JobEnd.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zantor::sim {

namespace {

// Error codes beyond those of every such chip, as the manuals number them.
constexpr uint8_t kDeviceCodeError = 0x21;
constexpr uint8_t kClockModeError = 0x22;
constexpr uint8_t kBitRateError = 0x24;
constexpr uint8_t kInputFrequencyError = 0x25;
constexpr uint8_t kRatioError = 0x26;
constexpr uint8_t kOperatingFrequencyError = 0x27;
constexpr uint8_t kEraseError = 0x51;
constexpr uint8_t kProgrammingError = 0x53;
constexpr uint8_t kSelectionError = 0x54;
constexpr uint8_t kCommandError = 0x80;  // after the byte 0x80: unknown or out of order

void PutBig(std::vector<uint8_t>& into, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) into.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> RangeData(const std::vector<ChipProfile::Range>& ranges) {
    std::vector<uint8_t> data{static_cast<uint8_t>(ranges.size())};
    for (const auto& range : ranges) {
        PutBig(data, range.first, 4);
        PutBig(data, range.last, 4);
    }
    return data;
}

}  // namespace

bool MakesRate(uint32_t peripheralHz, uint32_t rate) {
    if (rate == 0) return false;
    for (int n = 0; n <= 3; ++n)
        for (int N = 0; N <= 255; ++N) {
            const double error = peripheralHz / ((N + 1) * 32.0 * std::pow(4.0, n) * rate) - 1.0;
            if (std::fabs(error) < 0.04) return true;
        }
    return false;
}

void ProfileChip::Answer(uint8_t command, const std::vector<uint8_t>& data, bool wideSize) {
    std::vector<uint8_t> answer{static_cast<uint8_t>(command + kResponseOffset)};
    PutBig(answer, static_cast<uint32_t>(data.size()), wideSize ? 2 : 1);
    answer.insert(answer.end(), data.begin(), data.end());
    answer.push_back(static_cast<uint8_t>(-SumOf(answer)));
    line_.Write(answer);
}

void ProfileChip::Error(uint8_t command, uint8_t code) {
    const uint8_t answer[] = {static_cast<uint8_t>(command | kErrorFlag), code};
    line_.Write(answer);
}

bool ProfileChip::ReadFrame(uint8_t command, std::vector<uint8_t>& data, int size) {
    std::vector<uint8_t> frame{command, line_.ReadByte()};
    frame.resize(2 + frame[1] + 1);
    line_.Read(std::span(frame).subspan(2));
    if (SumOf(frame) != 0) {
        Error(command, kChecksumError);
        return false;
    }
    data.assign(frame.begin() + 2, frame.end() - 1);
    if (size >= 0 && data.size() != static_cast<std::size_t>(size)) {
        Error(command, kSizeError);
        return false;
    }
    return true;
}

void ProfileChip::Serve() {
    line_.ExpectRate(device_.openingRate);
    PlayBitRateHandshake(line_, {kInquiryBurstLength, kInquiryAnswerToU}, faults_);
    programmed_.assign(image_.Size() / profile_.unit, false);
    for (;;) {
        line_.SetStage("waiting for a command");
        const uint8_t command = line_.ReadByte();
        line_.SetStage("command " + Hex(command));
        const bool beforeErase = state_ != State::ProgramSelection && state_ != State::ProgramData;
        if (faults_.failCommand == command) {
            RefuseOnPurpose(command);
        } else if (state_ == State::ProgramData && command != 0x50) {
            Error(command, kCommandError);
        } else if (command >= 0x20 && command <= 0x27 && beforeErase) {
            Inquire(command);
        } else if (command == 0x10 && state_ == State::Device) {
            SelectDevice();
        } else if (command == 0x11 && state_ == State::ClockMode) {
            SelectClockMode();
        } else if (command == 0x3F && state_ == State::BitRate) {
            SetBitRate();
        } else if (command == 0x40 && state_ == State::Inquiries) {
            Erase();
        } else if (command == 0x43 && state_ == State::ProgramSelection) {
            state_ = State::ProgramData;
            line_.Write(kAck);
        } else if (command == 0x50 && state_ == State::ProgramData) {
            Program();
        } else if (command == 0x4B && state_ == State::ProgramSelection) {
            SumCheck();
        } else if (command == 0x52 && state_ == State::ProgramSelection) {
            MemoryRead();
        } else {
            const uint8_t answer[] = {kErrorFlag, kCommandError};
            line_.Write(answer);
        }
    }
}

void ProfileChip::RefuseOnPurpose(uint8_t command) {
    // The manuals' codes for what goes wrong inside the chip; a frame is taken whole first.
    uint8_t code = kChecksumError;
    if (command == 0x10 || command == 0x11 || command == 0x3F) {
        std::vector<uint8_t> data;
        if (!ReadFrame(command, data)) return;
    }
    if (command == 0x40) code = kEraseError;
    if (command == 0x43) code = kSelectionError;
    Error(command, faults_.failCode.value_or(code));
}

void ProfileChip::Inquire(uint8_t command) {
    std::vector<uint8_t> data;
    switch (command) {
    case 0x20:
        data.push_back(static_cast<uint8_t>(profile_.devices.size()));
        for (const auto& device : profile_.devices) {
            data.push_back(static_cast<uint8_t>(device.code.size() + device.name.size()));
            data.insert(data.end(), device.code.begin(), device.code.end());
            data.insert(data.end(), device.name.begin(), device.name.end());
        }
        break;
    case 0x21:
        if (profile_.countedClockModes) data.push_back(static_cast<uint8_t>(profile_.clockModes.size()));
        data.insert(data.end(), profile_.clockModes.begin(), profile_.clockModes.end());
        break;
    case 0x22:
        data.push_back(static_cast<uint8_t>(profile_.clockTypes.size()));
        for (const auto& type : profile_.clockTypes) {
            data.push_back(static_cast<uint8_t>(type.ratios.size()));
            for (const int8_t ratio : type.ratios) data.push_back(static_cast<uint8_t>(ratio));
        }
        break;
    case 0x23:
        data.push_back(static_cast<uint8_t>(profile_.clockTypes.size()));
        for (const auto& type : profile_.clockTypes) {
            PutBig(data, type.minCentiMHz, 2);
            PutBig(data, type.maxCentiMHz, 2);
        }
        break;
    case 0x24: data = RangeData(profile_.userBootAreas); break;
    case 0x25: data = RangeData(profile_.userAreas); break;
    case 0x26: return Answer(command, RangeData(profile_.blocks), /*wideSize=*/true);
    case 0x27: PutBig(data, profile_.unit, 2); break;
    }
    Answer(command, data);
}

void ProfileChip::SelectDevice() {
    std::vector<uint8_t> code;
    if (!ReadFrame(0x10, code)) return;
    const std::string text(code.begin(), code.end());
    const bool known = std::any_of(profile_.devices.begin(), profile_.devices.end(),
                                   [&](const ChipProfile::Device& device) { return device.code == text; });
    if (!known) return Error(0x10, kDeviceCodeError);
    state_ = State::ClockMode;
    line_.Write(kAck);
}

void ProfileChip::SelectClockMode() {
    std::vector<uint8_t> mode;
    if (!ReadFrame(0x11, mode, 1)) return;
    const bool offered = profile_.clockModes.empty()
                             ? mode[0] == 0
                             : std::find(profile_.clockModes.begin(), profile_.clockModes.end(), mode[0]) !=
                                   profile_.clockModes.end();
    if (!offered) return Error(0x11, kClockModeError);
    state_ = State::BitRate;
    line_.Write(kAck);
}

uint8_t ProfileChip::CheckBitRate(const std::vector<uint8_t>& data, uint32_t& peripheralHz) const {
    if (data.size() < 5 || data[4] != profile_.clockTypes.size() || data.size() != 5u + data[4]) return kRatioError;
    const uint32_t rate = BigEndian(std::span(data).first(2)) * 100;
    const uint32_t input = BigEndian(std::span(data).subspan(2, 2));
    if (input < profile_.inputMinCentiMHz || input > profile_.inputMaxCentiMHz) return kInputFrequencyError;
    for (std::size_t i = 0; i < profile_.clockTypes.size(); ++i) {
        const auto& type = profile_.clockTypes[i];
        const auto ratio = static_cast<int8_t>(data[5 + i]);
        if (std::find(type.ratios.begin(), type.ratios.end(), ratio) == type.ratios.end()) return kRatioError;
        // MHz x 100, as the frame gives the input clock.
        const double clock = ratio > 0 ? double(input) * ratio : double(input) / -ratio;
        if (clock < type.minCentiMHz || clock > type.maxCentiMHz) return kOperatingFrequencyError;
        peripheralHz = static_cast<uint32_t>(std::lround(clock * 10'000));
    }
    return MakesRate(peripheralHz, rate) ? 0 : kBitRateError;
}

void ProfileChip::SetBitRate() {
    std::vector<uint8_t> data;
    if (!ReadFrame(0x3F, data)) return;
    uint32_t peripheralHz = 0;
    if (const uint8_t error = CheckBitRate(data, peripheralHz)) return Error(0x3F, error);
    line_.Write(kAck);
    const int rate = static_cast<int>(BigEndian(std::span(data).first(2)) * 100);
    line_.ExpectRate(rate);
    line_.SetStage("confirmation at " + std::to_string(rate) + " bit/s");
    const uint8_t confirm = line_.ReadByte();
    if (confirm != kAck) line_.Reject("expected 0x06 at the new rate, got " + Hex(confirm));
    state_ = State::Inquiries;
    line_.Write(kAck);
}

void ProfileChip::Erase() {
    line_.Idle(std::chrono::milliseconds(profile_.eraseMs) + faults_.eraseTime);
    state_ = State::ProgramSelection;
    line_.Write(kAck);
}

uint8_t ProfileChip::ReadFlash(uint32_t address) const {
    const uint8_t byte = image_.Bytes()[address];
    return faults_.flashCorrupt == address ? static_cast<uint8_t>(~byte) : byte;
}

bool ProfileChip::InUserArea(uint32_t first, uint32_t last) const {
    return std::any_of(profile_.userAreas.begin(), profile_.userAreas.end(),
                       [&](const ChipProfile::Range& area) { return first >= area.first && last <= area.last; });
}

void ProfileChip::Program() {
    std::vector<uint8_t> frame{0x50, 0, 0, 0, 0};
    line_.Read(std::span(frame).subspan(1));
    const uint32_t address = BigEndian(std::span(frame).subspan(1));
    if (address == 0xFFFFFFFF) {
        frame.push_back(line_.ReadByte());
        if (SumOf(frame) != 0) return Error(0x50, kChecksumError);
        state_ = State::ProgramSelection;
        return line_.Write(kAck);
    }
    frame.resize(5 + profile_.unit + 1);
    line_.Read(std::span(frame).subspan(5));
    if (SumOf(frame) != 0) return Error(0x50, kChecksumError);
    const uint32_t last = address + profile_.unit - 1;
    if (address % profile_.unit != 0 || !InUserArea(address, last) || !image_.Contains(address, profile_.unit))
        return Error(0x50, kAddressError);
    // Flash takes a unit once per erase.
    if (programmed_[address / profile_.unit]) return Error(0x50, kProgrammingError);
    if (faults_.nakFrame == ++frames_) return Error(0x50, kProgrammingError);
    programmed_[address / profile_.unit] = true;
    image_.Program(address, std::span(frame).subspan(5, profile_.unit));
    line_.Write(kAck, std::chrono::microseconds(profile_.programUs));
}

void ProfileChip::SumCheck() {
    uint32_t sum = 0;
    for (const auto& area : profile_.userAreas)
        for (uint64_t at = area.first; at <= area.last; ++at)
            sum += at < image_.Size() ? ReadFlash(static_cast<uint32_t>(at)) : 0xFF;
    std::vector<uint8_t> data;
    PutBig(data, sum, 4);
    std::vector<uint8_t> answer{0x5B, 0x04};
    answer.insert(answer.end(), data.begin(), data.end());
    answer.push_back(static_cast<uint8_t>(-SumOf(answer)));
    line_.Write(answer);
}

void ProfileChip::MemoryRead() {
    std::vector<uint8_t> data;
    if (!ReadFrame(0x52, data, 9)) return;
    const uint32_t address = BigEndian(std::span(data).subspan(1, 4));
    const uint32_t length = BigEndian(std::span(data).subspan(5, 4));
    if (length == 0 || length > image_.Size()) return Error(0x52, kSizeError);
    if (data[0] != 0x01 || !InUserArea(address, address + length - 1) || !image_.Contains(address, length))
        return Error(0x52, kAddressError);
    std::vector<uint8_t> answer{0x52};
    PutBig(answer, length, 4);
    for (uint32_t at = address; at < address + length; ++at) answer.push_back(ReadFlash(at));
    answer.push_back(static_cast<uint8_t>(-SumOf(answer)));
    line_.Write(answer);
}

}  // namespace zantor::sim
