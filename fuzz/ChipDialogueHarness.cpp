#include "ChipDialogueHarness.h"

#include "AutoDevice.h"
#include "JobReporter.h"
#include "SRecordLine.h"
#include "SerialLine.h"
#include "SerialPort.h"
#include "StatusText.h"
#include "WriteJobHarness.h"
#include "WriteSequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace zantor::fuzz {

namespace {

constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kErrorFlag = 0x80;
constexpr const char* kSuccess = "Write data successed.";
const char* const kChipChoices[] = {"", "7058", "HD64F7058"};

struct Chunk {
    uint32_t address;
    uint32_t length;
};

// Below 512 KiB, across 0x80000, and up to the last byte of 1 MB.
constexpr Chunk kChunks[] = {{0x0, 256}, {0x2010, 32}, {0x7FFC0, 128}, {0xC0000, 64}, {0xFFF00, 256}};

// Never 0xFF: every byte of the file is data.
uint8_t PatternByte(uint32_t address) { return static_cast<uint8_t>((address * 37 + (address >> 8) * 11) % 255); }

// ---- the input ----

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
    uint8_t Byte() { return at_ < end_ ? *at_++ : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
    uint32_t Long() { return uint32_t{Word()} << 16 | Word(); }
    std::vector<uint8_t> Rest() { return {at_, end_}; }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
    PutWord(out, value >> 16);
    PutWord(out, value);
}

void PutRanges(std::vector<uint8_t>& out, const std::vector<FuzzChip::Range>& ranges) {
    out.push_back(static_cast<uint8_t>(ranges.size()));
    for (const auto& [first, last] : ranges) {
        PutLong(out, first);
        PutLong(out, last);
    }
}

std::vector<FuzzChip::Range> ReadRanges(Reader& in) {
    std::vector<FuzzChip::Range> ranges(in.Byte() % 4);
    for (auto& [first, last] : ranges) {
        first = in.Long();
        last = in.Long();
    }
    return ranges;
}

// ---- the file ----

struct Folder {
    std::string path;
    std::string file;
};

const Folder& Files() {
    static const Folder folder = [] {
        const std::string folder = MakeScratchFolder("zantor-chip-fuzz");
        Folder made{folder, folder + "/chip.mot"};
        const std::string text = ChipFileText();
        std::ofstream(made.file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        return made;
    }();
    return folder;
}

// The file's bytes by address, worked out from the chunks, not by the loader.
const std::map<uint32_t, uint8_t>& FileBytes() {
    static const std::map<uint32_t, uint8_t> bytes = [] {
        std::map<uint32_t, uint8_t> made;
        for (const Chunk& chunk : kChunks)
            for (uint32_t at = chunk.address; at < chunk.address + chunk.length; ++at) made[at] = PatternByte(at);
        return made;
    }();
    return bytes;
}

// ---- the chip ----

bool InRange(const FuzzChip::Range& range, uint64_t first, uint64_t last) {
    return first >= range.first && last <= range.second && first <= last;
}

// The clock `ratio` makes of the input, exactly, as a fraction of Hz.
struct Clock {
    uint64_t numerator;
    uint64_t denominator;
};

Clock Times(uint32_t inputHz, int8_t ratio) {
    return ratio < 0 ? Clock{inputHz, static_cast<uint64_t>(-ratio)}
                     : Clock{uint64_t{inputHz} * static_cast<uint64_t>(ratio), 1};
}

bool Runs(uint32_t inputHz, int8_t ratio, const FuzzChip::Clock& clock) {
    if (ratio == 0) return false;
    const Clock made = Times(inputHz, ratio);
    return made.numerator >= uint64_t{clock.minCentiMHz} * 10'000 * made.denominator &&
           made.numerator <= uint64_t{clock.maxCentiMHz} * 10'000 * made.denominator;
}

// The manuals' rule: some n of 0-3 and N of 0-255 make the rate within 4 %.
bool MakesRate(double peripheralHz, uint32_t rate) {
    for (int n = 0; n <= 3; ++n) {
        const double ticks = 32.0 * std::pow(4.0, n) * rate;
        const double divisor = std::round(peripheralHz / ticks);
        if (divisor < 1 || divisor > 256) continue;
        if (std::fabs(peripheralHz / (ticks * divisor) - 1.0) < 0.040001) return true;
    }
    return false;
}

// Answers each frame the host writes as the described chip and the behaviour bytes
// say, and notes every frame that a chip keeping to the manuals must refuse.
class ChipLine : public SerialLine {
public:
    ChipLine(const FuzzChip& described, uint32_t inputHz, ChipJobRecord& record, const bool& checking, const bool& ended)
        : described_(described), inputHz_(inputHz), record_(record), checking_(checking), ended_(ended) {}

    bool Open(const std::string&, int32_t rate, std::string& error) override {
        if (open_) {
            error = "already open";
            return false;
        }
        open_ = true;
        rate_ = rate;
        return true;
    }
    void Close() override { open_ = false; }
    bool SetRate(int32_t rate) override {
        rate_ = rate;
        return rate > 0;
    }
    long QueuedCount() override { return aborted_ ? -1 : static_cast<long>(queue_.size()); }
    long Read(uint8_t* dst, std::size_t max) override {
        if (aborted_) return -1;
        const std::size_t n = std::min(max, queue_.size());
        if (n > 0) Use("read");
        for (std::size_t i = 0; i < n; ++i) {
            dst[i] = queue_.front();
            queue_.pop_front();
        }
        return static_cast<long>(n);
    }
    // The chip answers as soon as a frame is whole: with nothing queued, no
    // wait can help.
    Wait WaitReadable(std::chrono::milliseconds, std::size_t) override {
        return aborted_ || queue_.empty() ? Wait::Gone : Wait::Readable;
    }
    bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds) override {
        Use("write");
        pending_.insert(pending_.end(), src, src + count);
        while (TakeFrame()) {
        }
        return true;
    }
    void Abort() override { aborted_ = true; }

    // What a successful job must have left: the file's bytes inside the
    // user areas, each unit it touches programmed, verified as asked.
    std::string AfterSuccess(VerifyMode verify) const {
        if (!erased_) return "success without the erase";
        if (!ended_frames_) return "success without the end frame";
        for (const auto& [command, good] : lastGood_)
            if (!good) return "success, but the chip's last answer to " + Hex(command) + " was not the right one";
        if (const std::string why = WhyNoErase(); !why.empty()) return "success, but " + why;
        for (const auto& [address, byte] : FileBytes()) {
            const uint32_t unit = address - address % described_.unit;
            const auto programmed = flash_.find(unit);
            if (programmed == flash_.end()) return "success, but the unit at " + Hex(unit) + " was never programmed";
            if (programmed->second[address - unit] != byte) return "success, but " + Hex(address) + " differs";
        }
        for (const auto& [unit, bytes] : flash_)
            for (uint32_t i = 0; i < bytes.size(); ++i) {
                const auto file = FileBytes().find(unit + i);
                if (bytes[i] != (file == FileBytes().end() ? 0xFF : file->second))
                    return "success, but " + Hex(unit + i) + " holds a byte the file does not";
            }
        if (verify == VerifyMode::Sum && !summed_) return "success of a sum verify without 4B";
        if (verify == VerifyMode::Read)
            for (const auto& [unit, bytes] : flash_)
                if (!read_.count(unit)) return "success of a read verify that never read " + Hex(unit);
        if (verify == VerifyMode::None && (summed_ || !read_.empty())) return "a verify nobody asked for";
        return {};
    }

private:
    enum class State { Handshake, Commands, Confirm, Programming, Done };

    static std::string Hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%X", value);
        return text;
    }

    void Broken(const std::string& what) {
        if (record_.violations.empty()) record_.violations.push_back(what);
    }
    void Use(const char* how) {
        if (!open_) Broken(std::string(how) + " on a closed line");
        if (!checking_) Broken(std::string(how) + " before \"Serial port checking\" was shown");
        if (ended_) Broken(std::string(how) + " after the job showed its final text");
    }

    uint8_t Next() {
        if (behaviour_ >= described_.behaviour.size()) return 0;
        return described_.behaviour[behaviour_++];
    }

    // Frame lengths; 0: not yet known.
    std::size_t FrameLength() const {
        const uint8_t command = pending_[0];
        switch (command) {
        case 0x10:
        case 0x11:
        case 0x3F:
        case 0x52: return pending_.size() < 2 ? 0 : 3u + pending_[1];
        case 0x50: {
            if (pending_.size() < 5) return 0;
            const bool end = pending_[1] == 0xFF && pending_[2] == 0xFF && pending_[3] == 0xFF && pending_[4] == 0xFF;
            return end ? 6 : 6u + described_.unit;
        }
        default: return 1;
        }
    }

    bool TakeFrame() {
        if (pending_.empty()) return false;
        if (state_ == State::Handshake) {
            const uint8_t byte = pending_.front();
            pending_.erase(pending_.begin());
            if (byte == 0x00 && !burstAnswered_) {
                burstAnswered_ = true;
                queue_.push_back(0x00);
            } else if (byte == 0x55 && burstAnswered_) {
                queue_.push_back(0xE6);
                state_ = State::Commands;
            } else if (byte != 0x00) {
                Broken("handshake byte " + Hex(byte));
            }
            return true;
        }
        const std::size_t length = FrameLength();
        if (length == 0 || pending_.size() < length) return false;
        const std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + static_cast<long>(length));
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(length));
        Serve(frame);
        return true;
    }

    static bool SumsToZero(const std::vector<uint8_t>& frame) {
        unsigned sum = 0;
        for (uint8_t byte : frame) sum += byte;
        return (sum & 0xFF) == 0;
    }

    // An inquiry answer in the way the next behaviour byte says.
    void Answer(uint8_t command, std::vector<uint8_t> data, bool wideSize = false) {
        const uint8_t how = Next();
        if (how == 4) return Refuse(command);
        if (how == 5) return Bad(command);
        if (how == 2) data.push_back(0);
        if (how == 3 && !data.empty()) data.pop_back();
        if (how == 3 && data.empty()) data.push_back(1);
        std::vector<uint8_t> answer{static_cast<uint8_t>(command + 0x10)};
        if (wideSize) answer.push_back(static_cast<uint8_t>(data.size() >> 8));
        answer.push_back(static_cast<uint8_t>(data.size()));
        answer.insert(answer.end(), data.begin(), data.end());
        answer.push_back(0);
        unsigned sum = 0;
        for (uint8_t byte : answer) sum += byte;
        answer.back() = static_cast<uint8_t>(0u - sum + (how == 1 ? 1 : 0));
        queue_.insert(queue_.end(), answer.begin(), answer.end());
        // A clock mode more or less is still an answer of one of the two layouts.
        lastGood_[command] = how == 0 || how >= 6 || (command == 0x21 && how != 1);
    }

    // An acknowledgement, or not, in the way the next behaviour byte says.
    bool Acknowledge(uint8_t command) {
        const uint8_t how = Next();
        if (how == 1) {
            Refuse(command);
            return false;
        }
        if (how == 2 || how == 3) {
            const uint8_t byte = how == 2 ? kNak : Next();
            queue_.push_back(byte);
            lastGood_[command] = byte == kAck;
            return byte == kAck;
        }
        if (how == 4) {
            Bad(command);
            return false;
        }
        queue_.push_back(kAck);
        lastGood_[command] = true;
        return true;
    }

    void Refuse(uint8_t command) {
        queue_.push_back(static_cast<uint8_t>(command | kErrorFlag));
        queue_.push_back(Next());
        lastGood_[command] = false;
    }
    // Silence.
    void Bad(uint8_t command) { lastGood_[command] = false; }

    void Serve(const std::vector<uint8_t>& frame) {
        const uint8_t command = frame[0];
        if (state_ == State::Confirm && command != 0x06) Broken(Hex(command) + " where the new rate's 0x06 was due");
        if (state_ == State::Programming && command != 0x50) Broken(Hex(command) + " between programming frames");
        if (command >= 0x10 && command <= 0x3F && command != 0x06 && erased_)
            Broken(Hex(command) + " after the erase");
        if (frame.size() > 1 && command != 0x50 && !SumsToZero(frame)) Broken("a frame of " + Hex(command) + " with a wrong checksum");
        switch (command) {
        case 0x20: return Answer(command, DeviceData());
        case 0x21: return Answer(command, ModeData());
        case 0x22: return Answer(command, RatioData());
        case 0x23: return Answer(command, RangeData());
        case 0x24: return Answer(command, AreaData(described_.userBootAreas));
        case 0x25: return Answer(command, AreaData(described_.userAreas));
        case 0x26: return Answer(command, AreaData(described_.blocks), true);
        case 0x27: {
            std::vector<uint8_t> data;
            PutWord(data, described_.unit);
            return Answer(command, data);
        }
        case 0x10: return SelectDevice(frame);
        case 0x11: Acknowledge(command); return;
        case 0x3F: return SetBitRate(frame);
        case 0x06: return Confirm();
        case 0x40: return Erase();
        case 0x43:
            if (!erased_) Broken("43 before the erase");
            if (Acknowledge(command)) state_ = State::Programming;
            return;
        case 0x50: return Program(frame);
        case 0x4B: return Sum();
        case 0x52: return ReadBack(frame);
        default: Broken("unknown command " + Hex(command));
        }
    }

    std::vector<uint8_t> DeviceData() const {
        std::vector<uint8_t> data{static_cast<uint8_t>(described_.devices.size())};
        for (const auto& device : described_.devices) {
            data.push_back(static_cast<uint8_t>(device.code.size() + device.name.size()));
            data.insert(data.end(), device.code.begin(), device.code.end());
            data.insert(data.end(), device.name.begin(), device.name.end());
        }
        return data;
    }
    std::vector<uint8_t> ModeData() const {
        std::vector<uint8_t> data;
        if (described_.countedModes) data.push_back(static_cast<uint8_t>(described_.modes.size()));
        data.insert(data.end(), described_.modes.begin(), described_.modes.end());
        return data;
    }
    std::vector<uint8_t> RatioData() const {
        std::vector<uint8_t> data{static_cast<uint8_t>(described_.clocks.size())};
        for (const auto& clock : described_.clocks) {
            data.push_back(static_cast<uint8_t>(clock.ratios.size()));
            for (int8_t ratio : clock.ratios) data.push_back(static_cast<uint8_t>(ratio));
        }
        return data;
    }
    std::vector<uint8_t> RangeData() const {
        std::vector<uint8_t> data{static_cast<uint8_t>(described_.clocks.size())};
        for (const auto& clock : described_.clocks) {
            PutWord(data, clock.minCentiMHz);
            PutWord(data, clock.maxCentiMHz);
        }
        return data;
    }
    static std::vector<uint8_t> AreaData(const std::vector<FuzzChip::Range>& ranges) {
        std::vector<uint8_t> data;
        PutRanges(data, ranges);
        return data;
    }

    void SelectDevice(const std::vector<uint8_t>& frame) {
        const std::string code(frame.begin() + 2, frame.end() - 1);
        const bool listed = std::any_of(described_.devices.begin(), described_.devices.end(),
                                        [&](const FuzzChip::Device& device) { return device.code == code; });
        if (!listed) Broken("10 selects \"" + code + "\", a device the chip does not list");
        Acknowledge(0x10);
    }

    // Empty when some ratio of every clock type fits the input clock.
    std::string WhyNoRatio() const {
        for (std::size_t i = 0; i < described_.clocks.size(); ++i) {
            const auto& clock = described_.clocks[i];
            if (std::none_of(clock.ratios.begin(), clock.ratios.end(),
                             [&](int8_t ratio) { return Runs(inputHz_, ratio, clock); }))
                return "no ratio of clock type " + std::to_string(i + 1) + " fits";
        }
        return described_.clocks.empty() ? "the chip names no clock type" : "";
    }

    void SetBitRate(const std::vector<uint8_t>& frame) {
        if (const std::string why = WhyNoRatio(); !why.empty()) Broken("3F sent, though " + why);
        const std::vector<uint8_t> data(frame.begin() + 2, frame.end() - 1);
        if (data.size() != 5 + described_.clocks.size() || data[4] != described_.clocks.size()) {
            Broken("3F with " + std::to_string(data.size()) + " bytes for " + std::to_string(described_.clocks.size()) +
                   " clock types");
        } else {
            const uint32_t rate = (uint32_t{data[0]} << 8 | data[1]) * 100;
            const uint32_t input = uint32_t{data[2]} << 8 | data[3];
            if (input != (inputHz_ + 5'000) / 10'000) Broken("3F names an input clock of " + std::to_string(input));
            for (std::size_t i = 0; i < described_.clocks.size(); ++i) {
                const auto ratio = static_cast<int8_t>(data[5 + i]);
                const auto& clock = described_.clocks[i];
                if (std::find(clock.ratios.begin(), clock.ratios.end(), ratio) == clock.ratios.end() ||
                    !Runs(inputHz_, ratio, clock))
                    Broken("3F gives clock type " + std::to_string(i + 1) + " a ratio it cannot take");
            }
            if (data[4] > 0) {
                const Clock peripheral = Times(inputHz_, static_cast<int8_t>(data[4 + data[4]]));
                if (!MakesRate(double(peripheral.numerator) / double(peripheral.denominator), rate))
                    Broken("3F asks for " + std::to_string(rate) + " bit/s, outside the 4 % rule");
            }
            newRate_ = static_cast<int32_t>(rate);
        }
        if (Acknowledge(0x3F)) state_ = State::Confirm;
    }

    void Confirm() {
        if (state_ != State::Confirm) Broken("0x06 with no new rate to confirm");
        if (rate_ != newRate_) Broken("0x06 at " + std::to_string(rate_) + " bit/s, not " + std::to_string(newRate_));
        state_ = State::Commands;
        if (Acknowledge(0x06)) confirmed_ = true;
    }

    // Empty when nothing the chip said forbids the erase.
    std::string WhyNoErase() const {
        if (!confirmed_) return "the erase came before the new rate was confirmed";
        if (const std::string why = WhyNoRatio(); !why.empty()) return why;
        for (uint8_t command = 0x20; command <= 0x27; ++command) {
            const auto answer = lastGood_.find(command);
            if (answer == lastGood_.end() || !answer->second)
                return "the answer to " + Hex(command) + " was missing or wrong";
        }
        if (described_.devices.empty()) return "the chip lists no device";
        if (described_.unit != 128 && described_.unit != 256) return "the unit is " + std::to_string(described_.unit) + " bytes";
        if (described_.userAreas.empty()) return "the chip names no user area";
        for (std::size_t i = 0; i < described_.userAreas.size(); ++i) {
            const auto& area = described_.userAreas[i];
            if (area.first > area.second) return "a user area ends before it starts";
            if (area.first % described_.unit != 0 || (uint64_t{area.second} + 1) % described_.unit != 0)
                return "a user area is no whole number of units";
            for (std::size_t k = 0; k < i; ++k)
                if (area.first <= described_.userAreas[k].second && described_.userAreas[k].first <= area.second)
                    return "two user areas overlap";
        }
        for (const auto& entry : FileBytes()) {
            const uint32_t address = entry.first;
            if (std::none_of(described_.userAreas.begin(), described_.userAreas.end(),
                             [&](const FuzzChip::Range& area) { return InRange(area, address, address); }))
                return "the file has data at " + Hex(address) + ", outside every user area";
        }
        return {};
    }

    void Erase() {
        if (erased_) Broken("a second erase");
        if (const std::string why = WhyNoErase(); !why.empty()) Broken("40 sent, though " + why);
        erased_ = true;
        Acknowledge(0x40);
    }

    void Program(const std::vector<uint8_t>& frame) {
        if (!SumsToZero(frame)) Broken("a programming frame with a wrong checksum");
        const uint32_t address = uint32_t{frame[1]} << 24 | uint32_t{frame[2]} << 16 | uint32_t{frame[3]} << 8 | frame[4];
        if (address == 0xFFFFFFFF) {
            ended_frames_ = true;
            state_ = State::Done;
            Acknowledge(0x50);
            return;
        }
        const uint64_t last = uint64_t{address} + described_.unit - 1;
        if (described_.unit == 0 || address % described_.unit != 0 ||
            std::none_of(described_.userAreas.begin(), described_.userAreas.end(),
                         [&](const FuzzChip::Range& area) { return InRange(area, address, last); }))
            Broken("a unit at " + Hex(address) + " that is not a whole unit of a user area");
        else if (flash_.count(address))
            Broken("the unit at " + Hex(address) + " programmed twice");
        else if (!flash_.empty() && flash_.rbegin()->first > address)
            Broken("the unit at " + Hex(address) + " after a higher one");
        else
            flash_[address] = std::vector<uint8_t>(frame.begin() + 5, frame.end() - 1);
        Acknowledge(0x50);
    }

    uint8_t FlashByte(uint64_t address) const {
        if (described_.unit == 0) return 0xFF;
        const auto unit = flash_.find(static_cast<uint32_t>(address - address % described_.unit));
        return unit == flash_.end() ? 0xFF : unit->second[address % described_.unit];
    }

    void Sum() {
        if (state_ != State::Done) Broken("4B before the end frame");
        summed_ = true;
        // Every byte of every user area, 0xFF where nothing was programmed.
        uint64_t sum = 0;
        for (const auto& [first, last] : described_.userAreas) sum += 0xFFull * (uint64_t{last} - first + 1);
        for (const auto& [unit, bytes] : flash_)
            for (uint8_t byte : bytes) sum += byte - 0xFFull;
        std::vector<uint8_t> data;
        PutLong(data, static_cast<uint32_t>(sum));
        Answer(0x4B, data);
    }

    void ReadBack(const std::vector<uint8_t>& frame) {
        if (state_ != State::Done) Broken("52 before the end frame");
        if (frame.size() != 12 || frame[2] != 0x01) {
            Broken("a memory read frame of the wrong form");
            return Refuse(0x52);
        }
        const uint32_t address = uint32_t{frame[3]} << 24 | uint32_t{frame[4]} << 16 | uint32_t{frame[5]} << 8 | frame[6];
        const uint32_t length = uint32_t{frame[7]} << 24 | uint32_t{frame[8]} << 16 | uint32_t{frame[9]} << 8 | frame[10];
        if (length == 0 || length > 0x10000 ||
            std::none_of(described_.userAreas.begin(), described_.userAreas.end(), [&](const FuzzChip::Range& area) {
                return InRange(area, address, uint64_t{address} + length - 1);
            })) {
            Broken("a memory read of " + std::to_string(length) + " bytes at " + Hex(address) + " outside a user area");
            return Refuse(0x52);
        }
        for (const auto& [unit, bytes] : flash_)
            if (unit >= address && unit < uint64_t{address} + length) read_.insert(unit);
        // Answered as 52, size (four bytes), data, checksum.
        const uint8_t how = Next();
        if (how == 4) return Refuse(0x52);
        if (how == 5) return Bad(0x52);
        std::vector<uint8_t> answer{0x52};
        PutLong(answer, length);
        for (uint64_t at = address; at < uint64_t{address} + length; ++at) answer.push_back(FlashByte(at));
        if (how == 2) answer[5] ^= 0x01;  // one byte read back wrong
        if (how == 3) answer.pop_back();  // one short
        answer.push_back(0);
        unsigned sum = 0;
        for (uint8_t byte : answer) sum += byte;
        answer.back() = static_cast<uint8_t>(0u - sum + (how == 1 ? 1 : 0));
        queue_.insert(queue_.end(), answer.begin(), answer.end());
        lastGood_[0x52] = how == 0 || how >= 6;
    }

    const FuzzChip& described_;
    uint32_t inputHz_;
    ChipJobRecord& record_;
    const bool& checking_;
    const bool& ended_;
    std::vector<uint8_t> pending_;
    std::deque<uint8_t> queue_;
    std::size_t behaviour_ = 0;
    State state_ = State::Handshake;
    bool open_ = false;
    bool aborted_ = false;
    bool burstAnswered_ = false;
    bool confirmed_ = false;
    bool erased_ = false;
    bool ended_frames_ = false;
    bool summed_ = false;
    int32_t rate_ = 0;
    int32_t newRate_ = -1;
    std::map<uint8_t, bool> lastGood_;  // by command: was the chip's latest answer the right one
    std::map<uint32_t, std::vector<uint8_t>> flash_;
    std::set<uint32_t> read_;
};

class Reporter : public JobReporter {
public:
    Reporter(ChipJobRecord& record, bool& checking, bool& ended) : record_(record), checking_(checking), ended_(ended) {}

    void Stage(Status stage) override {
        if (!IsStageText(StatusText(stage))) Broken(std::string("\"") + StatusText(stage) + "\" reported as a stage");
        Show(StatusText(stage));
    }
    void Show(const std::string& text) {
        record_.shown.push_back(text);
        if (ended_) Broken("\"" + text + "\" shown after the final text");
        if (text == StatusText(Status::SerialPortChecking)) checking_ = true;
        if (IsStageText(text)) return;
        if (!IsKnownFinalText(text)) Broken("unknown text \"" + text + "\"");
        ended_ = true;
    }
    void StartProgress(int32_t maximum) override {
        if (maximum < 0) Broken("progress maximum " + std::to_string(maximum));
    }
    void StepProgress() override {}
    void Diagnose(const std::string& text) override {
        if (text.empty()) Broken("an empty diagnostic");
        record_.diagnostics.push_back(text);
    }

private:
    void Broken(const std::string& what) {
        if (record_.violations.empty()) record_.violations.push_back(what);
    }

    ChipJobRecord& record_;
    bool& checking_;
    bool& ended_;
};

}  // namespace

std::vector<uint8_t> Encode(const FuzzChip& described) {
    std::vector<uint8_t> out{described.pick, static_cast<uint8_t>(described.devices.size())};
    for (const auto& device : described.devices) {
        std::string code = device.code;
        code.resize(4, ' ');
        out.insert(out.end(), code.begin(), code.end());
        out.push_back(static_cast<uint8_t>(device.name.size()));
        out.insert(out.end(), device.name.begin(), device.name.end());
    }
    out.push_back(static_cast<uint8_t>((described.countedModes ? 0x80 : 0) | described.modes.size()));
    out.insert(out.end(), described.modes.begin(), described.modes.end());
    out.push_back(static_cast<uint8_t>(described.clocks.size()));
    for (const auto& clock : described.clocks) {
        out.push_back(static_cast<uint8_t>(clock.ratios.size()));
        for (int8_t ratio : clock.ratios) out.push_back(static_cast<uint8_t>(ratio));
        PutWord(out, clock.minCentiMHz);
        PutWord(out, clock.maxCentiMHz);
    }
    PutRanges(out, described.userBootAreas);
    PutRanges(out, described.userAreas);
    PutRanges(out, described.blocks);
    PutWord(out, described.unit);
    out.insert(out.end(), described.behaviour.begin(), described.behaviour.end());
    return out;
}

FuzzChip Decode(const uint8_t* data, std::size_t size) {
    Reader in(data, size);
    FuzzChip described;
    described.pick = in.Byte();
    described.devices.resize(in.Byte() % 4);
    for (auto& device : described.devices) {
        for (int i = 0; i < 4; ++i) device.code.push_back(static_cast<char>(in.Byte()));
        device.name.resize(in.Byte() % 16);
        for (char& c : device.name) c = static_cast<char>(in.Byte());
    }
    const uint8_t modes = in.Byte();
    described.countedModes = (modes & 0x80) != 0;
    described.modes.resize(modes % 4);
    for (uint8_t& mode : described.modes) mode = in.Byte();
    described.clocks.resize(in.Byte() % 4);
    for (auto& clock : described.clocks) {
        clock.ratios.resize(in.Byte() % 5);
        for (int8_t& ratio : clock.ratios) ratio = static_cast<int8_t>(in.Byte());
        clock.minCentiMHz = in.Word();
        clock.maxCentiMHz = in.Word();
    }
    described.userBootAreas = ReadRanges(in);
    described.userAreas = ReadRanges(in);
    described.blocks = ReadRanges(in);
    described.unit = in.Word();
    described.behaviour = in.Rest();
    return described;
}

uint8_t ChipPick(VerifyMode verify, std::size_t clockIndex, std::size_t chipChoice) {
    return static_cast<uint8_t>(static_cast<std::size_t>(verify) + 3 * clockIndex + 18 * chipChoice);
}

std::string ChipFileText() {
    std::string text;
    for (const Chunk& chunk : kChunks)
        for (uint32_t at = 0; at < chunk.length; at += 32) {
            std::vector<uint8_t> data;
            for (uint32_t i = at; i < std::min(chunk.length, at + 32); ++i) data.push_back(PatternByte(chunk.address + i));
            text += test::SRecordLine('3', chunk.address + at, data) + "\r\n";
        }
    return text + test::SRecordLine('7', 0, {}) + "\r\n";
}

ChipJobRecord RunChipJob(const uint8_t* data, std::size_t size) {
    const FuzzChip described = Decode(data, size);
    const uint32_t inputHz = kChipClocksHz[described.pick / 3 % std::size(kChipClocksHz)];
    const auto verify = static_cast<VerifyMode>(described.pick % 3);
    const char* chip = kChipChoices[described.pick / 18 % std::size(kChipChoices)];
    ChipJobRecord record;
    char name[32];
    std::snprintf(name, sizeof name, "auto %.3fMHz", inputHz / 1e6);
    std::string why;
    const DeviceRow* row = FindWritableDevice(name, &why);
    if (!row) {
        record.violations.push_back(std::string(name) + ": " + why);
        return record;
    }
    if (*chip) row = WithChipChoices(*row, {chip, std::nullopt, 0, false});
    bool checking = false;
    bool ended = false;
    Reporter reporter(record, checking, ended);
    std::string afterSuccess;
    {
        auto owned = std::make_unique<ChipLine>(described, inputHz, record, checking, ended);
        ChipLine& line = *owned;
        SerialPort port(std::move(owned));
        // No answer is ever waited for, but a slip must not cost the default time-out.
        port.SetReadTimeout(std::chrono::milliseconds(100));
        const JobResult result = RunWriteSequence(*row, {Files().file, ""}, "fuzz", port, reporter, verify);
        reporter.Show(result.Text());
        record.succeeded = record.shown.back() == kSuccess;
        if (record.succeeded) afterSuccess = line.AfterSuccess(verify);
    }
    if (!afterSuccess.empty() && record.violations.empty()) record.violations.push_back(afterSuccess);
    return record;
}

std::string ChipViolation(const ChipJobRecord& record) {
    if (!record.violations.empty()) return record.violations.front();
    const auto finals = std::count_if(record.shown.begin(), record.shown.end(),
                                      [](const std::string& text) { return !IsStageText(text); });
    if (finals != 1) return std::to_string(finals) + " final texts shown";
    if (IsStageText(record.shown.back())) return "the last text shown, \"" + record.shown.back() + "\", is no final text";
    return {};
}

}  // namespace zantor::fuzz
