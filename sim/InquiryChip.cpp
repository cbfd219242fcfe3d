#include "InquiryChip.h"

#include "BitRateHandshake.h"
#include "ChipClock.h"
#include "HexText.h"
#include "InquiryBytes.h"
#include "JobEnd.h"
#include "ReadBackCommands.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string_view>

namespace zantor::sim {

namespace {

// Answers beyond those of every such chip.
constexpr uint8_t kNak = 0x15;             // single-byte command or frame refused
constexpr uint8_t kErrorCode = 0x11;       // the reason after the error byte
constexpr uint8_t kRateErrorCode = 0x24;   // the reason for a rate the chip cannot make

// Commands, in the order a host sends them.
constexpr uint8_t kQueryDevice = 0x20;
constexpr uint8_t kSelectDevice = 0x10;      // size 4: the device code
constexpr uint8_t kQueryClockMode = 0x21;
constexpr uint8_t kSelectClockMode = 0x11;   // size 1: the mode
constexpr uint8_t kSetBitRate = 0x3F;        // size 7: rate/100, clock/0.01 MHz, ratios
constexpr uint8_t kConfirmBitRate = 0x06;    // sent at the new rate
constexpr uint8_t kQueryUserArea = 0x25;
constexpr uint8_t kQueryProgramUnit = 0x27;
constexpr uint8_t kEraseFlash = 0x40;
constexpr uint8_t kProgramMode = 0x43;
constexpr uint8_t kProgram = 0x50;           // programming frame and end frame

constexpr unsigned kQueryDeviceTries = 64;   // a host gives up after this many refusals

// Device list: several entries, the wanted one not first, so a host must walk
// it by the character counts; "HD64F3069R" catches a prefix match.
struct DeviceEntry {
    std::string_view code;     // 4 ASCII characters
    std::string_view product;
    bool target;
};
constexpr DeviceEntry kDeviceList[] = {
    {"3067", "HD64F3067", false},
    {"306R", "HD64F3069R", false},
    {"3069", "HD64F3069", true},
};

constexpr uint8_t kClockMode = 0x00;                    // the only mode offered
constexpr uint8_t kClockModes[] = {0x01, kClockMode};   // count, modes
constexpr uint8_t kRateRatios[] = {0x01, 0x01, 0x00};   // one pair: ratio 1 and 0
constexpr uint8_t kUserArea[] = {0x01,                  // one area: 0x000000..0x07FFFF
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xFF};

// Programming frames: 0x50, 4 address bytes, 128 data, checksum. End frame:
// 0x50 FF FF FF FF B4.
constexpr std::size_t kProgramChunk = 128;
constexpr std::size_t kProgramPage = 256;  // two frames per page, first half first
constexpr std::array<uint8_t, 4> kEndAddress = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kEndChecksum = 0xB4;

std::vector<uint8_t> DeviceListData(bool withTarget) {
    std::vector<uint8_t> entries;
    uint8_t count = 0;
    for (const auto& entry : kDeviceList) {
        if (entry.target && !withTarget) continue;
        entries.push_back(static_cast<uint8_t>(entry.code.size() + entry.product.size()));
        entries.insert(entries.end(), entry.code.begin(), entry.code.end());
        entries.insert(entries.end(), entry.product.begin(), entry.product.end());
        ++count;
    }
    entries.insert(entries.begin(), count);
    return entries;
}

std::string_view TargetCode() {
    for (const auto& entry : kDeviceList)
        if (entry.target) return entry.code;
    return {};
}

std::string Address(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", address);
    return text;
}

}  // namespace

const InquiryChip::Step InquiryChip::kSeries[] = {
    {kQueryDevice, "query device", false, &InquiryChip::QueryDevice},
    {kSelectDevice, "select device", false, &InquiryChip::SelectDevice},
    {kQueryClockMode, "query clock mode", false, &InquiryChip::QueryClockMode},
    {kSelectClockMode, "select clock mode", false, &InquiryChip::SelectClockMode},
    {kSetBitRate, "set bit rate", false, &InquiryChip::SetBitRate},
    {kConfirmBitRate, "confirm bit rate", true, &InquiryChip::Acknowledge},
    {kQueryUserArea, "query user area", false, &InquiryChip::QueryUserArea},
    {kQueryProgramUnit, "query programming unit", false, &InquiryChip::QueryProgramUnit},
    {kEraseFlash, "erase flash", true, &InquiryChip::EraseFlash},
    {kProgramMode, "enter programming", true, &InquiryChip::Acknowledge},
};

void InquiryChip::Serve() {
    line_.ExpectRate(device_.openingRate);
    PlayBitRateHandshake(line_, {kInquiryBurstLength, kInquiryAnswerToU}, faults_);
    for (const Step& step : kSeries) RunStep(step);
    Program();
}

void InquiryChip::RunStep(const Step& step) {
    line_.SetStage(std::string(step.name) + " (" + Hex(step.command) + ")");
    const uint8_t byte = line_.ReadByte();
    if (byte != step.command) line_.Reject("expected command " + Hex(step.command) + ", got " + Hex(byte));
    (this->*step.serve)(step);
}

void InquiryChip::Refuse(const Step& step) {
    if (step.refusedWithNak && !faults_.failCode) {
        line_.Write(kNak);
    } else {
        const uint8_t error[] = {static_cast<uint8_t>(step.command | kErrorFlag),
                                 faults_.failCode.value_or(kErrorCode)};
        line_.Write(error);
    }
}

void InquiryChip::Ack(const Step& step) {
    if (Failing(step)) {
        Refuse(step);
    } else {
        line_.Write(kAck);
    }
}

void InquiryChip::Respond(const Step& step, std::span<const uint8_t> data) {
    if (Failing(step)) return Refuse(step);
    std::vector<uint8_t> answer{static_cast<uint8_t>(step.command + kResponseOffset),
                                static_cast<uint8_t>(data.size())};
    answer.insert(answer.end(), data.begin(), data.end());
    answer.push_back(static_cast<uint8_t>(-SumOf(answer)));
    line_.Write(answer);
}

std::vector<uint8_t> InquiryChip::ReadFrameData(const Step& step, std::size_t size) {
    std::vector<uint8_t> frame{step.command, line_.ReadByte()};
    if (frame[1] != size)
        line_.Reject("size byte " + Hex(frame[1]) + ", expected " + Hex(static_cast<uint8_t>(size)) +
                     " (frame so far " + HexBytes(frame) + ")");
    frame.resize(2 + size + 1);
    line_.Read(std::span(frame).subspan(2));
    if (const uint8_t sum = SumOf(frame); sum != 0)
        line_.Reject("checksum " + Hex(frame.back()) + " wrong: frame " + HexBytes(frame) + " sums to " + Hex(sum) +
                     ", not 0x00");
    return {frame.begin() + 2, frame.end() - 1};
}

void InquiryChip::QueryDevice(const Step& step) {
    for (unsigned tries = 1;; ++tries) {
        if (!Failing(step)) return Respond(step, DeviceListData(!faults_.withoutTargetDevice));
        Refuse(step);
        const uint8_t next = line_.ReadByte();  // a host that gives up closes here
        if (tries >= kQueryDeviceTries)
            line_.Reject("byte " + Hex(next) + " after " + std::to_string(kQueryDeviceTries) +
                         " refused queries; a host gives up after " + std::to_string(kQueryDeviceTries));
        if (next != kQueryDevice)
            line_.Reject("expected " + Hex(kQueryDevice) + " again after a refused query, got " + Hex(next));
    }
}

void InquiryChip::SelectDevice(const Step& step) {
    const auto code = ReadFrameData(step, TargetCode().size());
    if (!std::equal(code.begin(), code.end(), TargetCode().begin()))
        line_.Reject("device code " + HexBytes(code) + " is not \"" + std::string(TargetCode()) +
                     "\", the code the device list gave for HD64F3069");
    Ack(step);
}

void InquiryChip::QueryClockMode(const Step& step) { Respond(step, kClockModes); }

void InquiryChip::SelectClockMode(const Step& step) {
    const auto mode = ReadFrameData(step, 1);
    if (mode[0] != kClockMode)
        line_.Reject("clock mode " + Hex(mode[0]) + " was not offered; the only mode is " + Hex(kClockMode));
    Ack(step);
}

void InquiryChip::SetBitRate(const Step& step) {
    const int newRate = WritingRate(device_);
    for (;;) {
        const auto data = ReadFrameData(step, 7);
        const uint32_t rate = BigEndian(std::span(data).first(2));
        const uint32_t clock = BigEndian(std::span(data).subspan(2, 2));
        const std::string unmade = RateNotMade(static_cast<int>(rate) * 100);
        if (unmade.empty()) {
            // A rate the chip makes, but not the fastest it could: a host's mistake.
            if (rate != static_cast<uint32_t>(newRate / 100))
                line_.Reject("rate " + std::to_string(rate) + " (x100 bit/s) in " + HexBytes(data) + ", expected " +
                             std::to_string(newRate / 100) + " for " + device_.name);
            const uint32_t ownClock = (device_.clockHz + 5000) / 10000;  // nearest 0.01 MHz
            if (clock != ownClock)
                line_.Reject("clock " + std::to_string(clock) + " (x0.01 MHz) in " + HexBytes(data) + ", expected " +
                             std::to_string(ownClock));
            if (!std::equal(std::begin(kRateRatios), std::end(kRateRatios), data.begin() + 4))
                line_.Reject("multiplication ratios " + HexBytes(std::span(data).subspan(4)) + ", expected " +
                             HexBytes(kRateRatios));
            break;
        }
        // A chip that cannot make the rate says so and stays at the old one.
        const uint8_t error[] = {static_cast<uint8_t>(step.command | kErrorFlag), kRateErrorCode};
        line_.Write(error);
        try {
            const uint8_t next = line_.ReadByte();
            if (next != kSetBitRate)
                line_.Reject("expected another rate frame (" + Hex(kSetBitRate) + ") or a close after it " + unmade +
                             ", got " + Hex(next));
        } catch (HostClosed& closed) {
            closed.note = unmade;
            throw;
        }
    }
    Ack(step);
    if (!Failing(step)) line_.ExpectRate(newRate);
}

std::string InquiryChip::RateNotMade(int asked) const {
    const ChipRate made = RateAtClock(device_.clockHz, asked);
    if (made.usable) return {};
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.1f %% off (N=%d gives %.0f bit/s)", made.offPercent, made.n,
                  made.bitRate);
    return "refused the rate frame: " + std::to_string(asked) + " bit/s at " + MegahertzText(device_.clockHz) +
           " MHz is " + figures + "; the chip takes at most " + std::to_string(kRateToleranceInPercent) + " %";
}

void InquiryChip::Acknowledge(const Step& step) { Ack(step); }

void InquiryChip::EraseFlash(const Step& step) {
    line_.Idle(faults_.eraseTime);
    Ack(step);
}

void InquiryChip::QueryUserArea(const Step& step) { Respond(step, kUserArea); }

void InquiryChip::QueryProgramUnit(const Step& step) {
    const uint8_t unit[] = {static_cast<uint8_t>(faults_.programUnit >> 8),
                            static_cast<uint8_t>(faults_.programUnit & 0xFF)};
    Respond(step, unit);
}

void InquiryChip::Program() {
    unsigned frames = 0;
    while (!ServeProgrammingFrame(frames)) {
    }
    if (!faults_.nakEndFrame) ReadBackCommands(faults_, line_, image_).Serve();
    line_.SetStage("after the end frame");
    const uint8_t extra = line_.ReadByte();  // a host that is done closes here
    line_.Reject("byte " + Hex(extra) + " after a refused end frame; the job is over");
}

bool InquiryChip::ServeProgrammingFrame(unsigned& frames) {
    line_.SetStage("programming frame " + std::to_string(frames + 1));
    std::vector<uint8_t> frame{line_.ReadByte()};
    if (frame[0] != kProgram)
        line_.Reject("expected a programming frame (" + Hex(kProgram) + "), got " + Hex(frame[0]));
    frame.resize(1 + kEndAddress.size());
    line_.Read(std::span(frame).subspan(1));
    if (std::equal(kEndAddress.begin(), kEndAddress.end(), frame.begin() + 1)) {
        ServeEndFrame();
        return true;
    }
    ++frames;
    frame.resize(1 + kEndAddress.size() + kProgramChunk + 1);
    line_.Read(std::span(frame).subspan(1 + kEndAddress.size()));
    if (const uint8_t sum = SumOf(frame); sum != 0)
        line_.Reject("checksum " + Hex(frame.back()) + " wrong: the frame sums to " + Hex(sum) + ", not 0x00 (" +
                     HexBytes(frame, 8) + ")");
    const uint32_t address = BigEndian(std::span(frame).subspan(1, 4));
    CheckAddress(address);
    if (faults_.nakFrame == frames) {
        line_.Write(kNak);
        return false;
    }
    image_.Program(address, std::span(frame).subspan(1 + kEndAddress.size(), kProgramChunk));
    line_.Write(kAck);
    return false;
}

void InquiryChip::CheckAddress(uint32_t address) {
    if (address % kProgramChunk != 0)
        line_.Reject("address " + Address(address) + " is not on a 128-byte boundary");
    if (!image_.Contains(address, kProgramChunk))
        line_.Reject("address " + Address(address) + " lies outside the flash (0x000000..0x07FFFF)");
    if (lastAddress_ && address <= *lastAddress_)
        line_.Reject("address " + Address(address) + " after " + Address(*lastAddress_) +
                     "; frames go in ascending order");
    const bool secondHalfDue = lastAddress_ && *lastAddress_ % kProgramPage == 0;
    if (secondHalfDue && address != *lastAddress_ + kProgramChunk)
        line_.Reject("address " + Address(address) + " while the page at " + Address(*lastAddress_) +
                     " still lacks its second half");
    if (!secondHalfDue && address % kProgramPage != 0)
        line_.Reject("address " + Address(address) + " is a second half without its first half");
    lastAddress_ = address;
}

void InquiryChip::ServeEndFrame() {
    line_.SetStage("end frame");
    const uint8_t checksum = line_.ReadByte();
    if (checksum != kEndChecksum)
        line_.Reject("end frame 50 FF FF FF FF " + HexBytes(std::span(&checksum, 1)) + ": checksum must be " +
                     Hex(kEndChecksum));
    if (lastAddress_ && *lastAddress_ % kProgramPage == 0)
        line_.Reject("end frame while the page at " + Address(*lastAddress_) + " still lacks its second half");
    line_.Write(faults_.nakEndFrame ? kNak : kAck);
}

}  // namespace zantor::sim
