#include "ChipDialogue.h"

#include "BitRateHandshake.h"
#include "HexByte.h"
#include "InquiryAnswers.h"
#include "InquiryCommands.h"
#include "InquiryProtocol.h"
#include "PortExchange.h"

#include <algorithm>
#include <cstdio>

namespace zantor::inquiry {

namespace {

using Kind = FailedAnswer::Kind;

constexpr uint8_t kClockModeRefused = 0x22;  // error code of `11`

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string RatioText(int8_t ratio) {
    return ratio < 0 ? "/" + std::to_string(-ratio) : "x" + std::to_string(ratio);
}

std::string CentiText(uint16_t centiMHz) { return MegahertzText(centiMHz * 10'000u); }

// Whether the input clock with `ratio` runs inside `type`'s range, in
// integers so that a divided clock is compared exactly.
bool RunsInRange(uint32_t inputHz, int8_t ratio, const ClockType& type) {
    const uint64_t low = uint64_t{type.minCentiMHz} * 10'000;
    const uint64_t high = uint64_t{type.maxCentiMHz} * 10'000;
    const uint64_t times = ratio < 0 ? 1 : static_cast<uint64_t>(ratio);
    const uint64_t divide = ratio < 0 ? static_cast<uint64_t>(-ratio) : 1;
    const uint64_t scaled = uint64_t{inputHz} * times;
    return scaled >= low * divide && scaled <= high * divide;
}

std::string ClockModeList(const std::vector<uint8_t>& modes) {
    std::vector<std::string> parts;
    for (uint8_t mode : modes) parts.push_back(std::to_string(mode));
    return parts.empty() ? "none" : Join(parts);
}

}  // namespace

std::string MegahertzText(uint32_t hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%04u", hz / 1'000'000, (hz % 1'000'000) / 100);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown + " MHz";
}

std::vector<uint8_t> CommandFrame(uint8_t command, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame;
    frame.reserve(data.size() + 3);
    frame.push_back(command);
    frame.push_back(static_cast<uint8_t>(data.size()));
    for (const uint8_t byte : data) frame.push_back(byte);
    frame.push_back(0);
    frame.back() = Checksum(frame);
    return frame;
}

bool ChipDialogue::Fail(Status status, std::string why) {
    status_ = status;
    why_ = std::move(why);
    return false;
}

bool ChipDialogue::FailAnswer(Status status, const FailedAnswer& answer) {
    lastAnswer_ = answer;
    return Fail(status, Explain(answer));
}

bool ChipDialogue::Inquire(uint8_t command, std::vector<uint8_t>& data, Status status) {
    const uint8_t response = command + kInquiryAnswerOffset;
    SendByte(port_, command);
    uint8_t first = 0;
    if (!ReceiveByte(port_, first)) return FailAnswer(status, {Kind::Missing, command});
    if (first == (command | kErrorFlag)) {
        uint8_t code = 0;
        if (!ReceiveByte(port_, code)) return FailAnswer(status, {Kind::CodeMissing, command});
        return FailAnswer(status, {Kind::Refused, command, code, 0, 1});
    }
    if (first != response) return FailAnswer(status, {Kind::WrongByte, command, first, response, 1});
    const std::size_t sizeBytes = command == kQueryEraseBlocks ? 2 : 1;
    uint8_t header[2] = {};
    uint32_t received = 1;
    for (std::size_t i = 0; i < sizeBytes; ++i, ++received)
        if (!ReceiveByte(port_, header[i])) return FailAnswer(status, {Kind::Missing, command, 0, 0, received});
    const std::size_t size = sizeBytes == 2 ? header[0] * 256u + header[1] : header[0];
    data.resize(size);
    // Taken from the line in one go when it is all there.
    port_.AwaitBytes(size + 1);
    unsigned sum = response + header[0] + header[1];
    for (uint8_t& byte : data) {
        if (!ReceiveByte(port_, byte)) return FailAnswer(status, {Kind::Missing, command, 0, 0, received});
        ++received;
        sum += byte;
    }
    uint8_t checksum = 0;
    if (!ReceiveByte(port_, checksum)) return FailAnswer(status, {Kind::Missing, command, 0, 0, received});
    if (((sum + checksum) & 0xFF) != 0) return FailAnswer(status, {Kind::BadChecksum, command});
    return true;
}

bool ChipDialogue::Select(const std::vector<uint8_t>& frame, Status status) {
    port_.Write(frame.data(), frame.size());
    const FailedAnswer answer = ReadAcknowledgement(port_, frame[0]);
    return !answer.Failed() || FailAnswer(status, answer);
}

bool ChipDialogue::Handshake() {
    const HandshakeResult handshake = BitRateHandshake(port_, kBurstLength, kRateConfirmed);
    return handshake.Done() || Fail(Status::SerialPortError, Explain(handshake));
}

bool ChipDialogue::SelectDevice() {
    std::vector<uint8_t> data;
    if (!Inquire(kQueryDevice, data, Status::QueryDeviceError)) return false;
    std::string why;
    auto devices = ParseDevices(data, why);
    if (!devices) return Fail(Status::QueryDeviceError, "the chip's device list is refused: " + why);
    chip_.devices = std::move(*devices);
    std::vector<std::string> listed;
    for (const DeviceEntry& device : chip_.devices) listed.push_back(device.code + " " + device.name);
    const DeviceEntry* chosen = nullptr;
    if (choices_.chip.empty()) {
        if (chip_.devices.size() > 1)
            return Fail(Status::SelectDeviceError, "the chip lists " + std::to_string(chip_.devices.size()) +
                                                       " devices (" + Join(listed) +
                                                       "); choose one with --chip CODE_OR_NAME");
        chosen = &chip_.devices.front();
    } else {
        for (const DeviceEntry& device : chip_.devices)
            if (device.code == choices_.chip || device.name == choices_.chip) chosen = &device;
        if (!chosen)
            return Fail(Status::SelectDeviceError,
                        "the chip lists no device \"" + choices_.chip + "\" (it lists " + Join(listed) + ")");
    }
    std::vector<uint8_t> code(chosen->code.begin(), chosen->code.end());
    if (!Select(CommandFrame(kSelectDevice, code), Status::SelectDeviceError)) return false;
    settings_.device = *chosen;
    return true;
}

bool ChipDialogue::SelectClockMode() {
    std::vector<uint8_t> data;
    if (!Inquire(kQueryClockMode, data, Status::QueryClockError)) return false;
    const ClockModeReadings readings = ParseClockModes(data);
    chip_.clockModes = readings.counted ? *readings.counted : readings.plain;
    std::vector<uint8_t> tries;
    if (choices_.clockMode) {
        tries.push_back(*choices_.clockMode);
    } else {
        // A chip without clock modes still takes mode 0.
        tries.push_back(chip_.clockModes.empty() ? 0 : chip_.clockModes.front());
        if (readings.counted && !readings.plain.empty() && readings.plain.front() != tries.front())
            tries.push_back(readings.plain.front());
    }
    for (std::size_t i = 0; i < tries.size(); ++i) {
        if (Select(CommandFrame(kSelectClockMode, {tries[i]}), Status::SelectClockError)) {
            settings_.clockMode = tries[i];
            if (i > 0) chip_.clockModes = readings.plain;
            return true;
        }
        const bool modeRefused = lastAnswer_.kind == Kind::Refused && lastAnswer_.byte == kClockModeRefused;
        if (!modeRefused) return false;
    }
    return Fail(Status::SelectClockError, "the chip refused clock mode " + ClockModeList(tries) +
                                              " (it lists " + ClockModeList(chip_.clockModes) + ")" +
                                              (choices_.clockMode ? "" : "; choose one with --clock-mode N"));
}

bool ChipDialogue::ReadClockTypes() {
    std::vector<uint8_t> data;
    std::string why;
    if (!Inquire(kQueryRatios, data, Status::QueryClockError)) return false;
    const auto ratios = ParseRatios(data, why);
    if (!ratios) return Fail(Status::QueryClockError, "the chip's multiplication ratios are refused: " + why);
    if (!Inquire(kQueryFrequencies, data, Status::QueryClockError)) return false;
    const auto ranges = ParseFrequencies(data, why);
    if (!ranges) return Fail(Status::QueryClockError, "the chip's operating frequencies are refused: " + why);
    if (ranges->size() != ratios->size())
        return Fail(Status::QueryClockError, "the chip gives ratios for " + std::to_string(ratios->size()) +
                                                 " clock types but frequencies for " +
                                                 std::to_string(ranges->size()));
    for (std::size_t i = 0; i < ratios->size(); ++i)
        chip_.clockTypes.push_back({(*ratios)[i], (*ranges)[i].minCentiMHz, (*ranges)[i].maxCentiMHz});
    return true;
}

bool ChipDialogue::ChooseRatios() {
    for (std::size_t i = 0; i < chip_.clockTypes.size(); ++i) {
        const ClockType& type = chip_.clockTypes[i];
        std::optional<int8_t> best;
        for (const int8_t ratio : type.ratios)
            if (RunsInRange(inputHz_, ratio, type) &&
                (!best || ClockTimesRatio(inputHz_, ratio) > ClockTimesRatio(inputHz_, *best)))
                best = ratio;
        if (!best) {
            std::vector<std::string> offered;
            for (const int8_t ratio : type.ratios) offered.push_back(RatioText(ratio));
            return Fail(Status::SetRateClockError,
                        "at " + MegahertzText(inputHz_) + " no ratio of clock type " + std::to_string(i + 1) + " (" +
                            Join(offered) + ") runs it inside " + CentiText(type.minCentiMHz) + " to " +
                            CentiText(type.maxCentiMHz) + ": check the clock in the device name");
        }
        settings_.ratios.push_back(*best);
    }
    settings_.peripheralHz = ClockTimesRatio(inputHz_, settings_.ratios.back());
    return true;
}

bool ChipDialogue::ChooseAskedRate() {
    const uint32_t asked = choices_.rate;
    if (asked % 100 != 0 || asked > kHighestFrameRate)
        return Fail(Status::SetRateError, "--rate " + std::to_string(asked) +
                                              ": the chip takes rates in steps of 100 bit/s up to " +
                                              std::to_string(kHighestFrameRate));
    const RateSetting setting = NearestRateSetting(settings_.peripheralHz, asked);
    if (setting.fits) {
        settings_.rate = asked;
        return true;
    }
    const NearbyRates nearby = NearestFittingRates(settings_.peripheralHz, asked);
    std::string pass;
    for (const uint32_t rate : {nearby.below, nearby.above})
        if (rate != 0) pass += (pass.empty() ? "" : " or ") + std::to_string(rate);
    char error[32];
    std::snprintf(error, sizeof error, "%+.1f %%", setting.errorPercent);
    return Fail(Status::SetRateError, "--rate " + std::to_string(asked) + ": a peripheral clock of " +
                                          MegahertzText(settings_.peripheralHz) + " makes it " + error +
                                          " off, the chip takes under " + std::to_string(kChipRateTolerancePercent) +
                                          " %" + (pass.empty() ? "" : "; nearest that pass: " + pass));
}

bool ChipDialogue::SetBitRate() {
    if (choices_.rate != 0 && !ChooseAskedRate()) return false;
    if (choices_.maxRate) settings_.rate = HighestAdapterRate(settings_.peripheralHz);
    // The default, and --rate max where no adapter rate comes close enough.
    if (settings_.rate == 0) settings_.rate = HighestStandardRate(settings_.peripheralHz);
    if (settings_.rate == 0)
        return Fail(Status::SetRateError, "a peripheral clock of " + MegahertzText(settings_.peripheralHz) +
                                              " makes none of 115200, 57600, 38400, 19200, 9600 bit/s within " +
                                              std::to_string(kChipRateTolerancePercent) + " %");
    settings_.setting = NearestRateSetting(settings_.peripheralHz, settings_.rate);
    char error[32];
    std::snprintf(error, sizeof error, "%+.2f %%", settings_.setting.errorPercent);
    // For the trace: the rate asked of the chip and how far it lands from it.
    port_.Note("bit rate " + std::to_string(settings_.rate) + " bit/s: " + error + " at a peripheral clock of " +
               MegahertzText(settings_.peripheralHz));
    const uint32_t rate = settings_.rate / 100;
    const uint32_t input = (inputHz_ + 5'000) / 10'000;
    std::vector<uint8_t> data{static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate),
                              static_cast<uint8_t>(input >> 8), static_cast<uint8_t>(input),
                              static_cast<uint8_t>(settings_.ratios.size())};
    for (const int8_t ratio : settings_.ratios) data.push_back(static_cast<uint8_t>(ratio));
    if (!Select(CommandFrame(kSetBitRate, data), Status::SetRateError)) return false;
    // In place: reopening the port would pulse DTR and RTS at a board wired to them.
    port_.SetRate(static_cast<int32_t>(settings_.rate));
    if (port_.Rate() != static_cast<int32_t>(settings_.rate))
        return Fail(Status::SetRateError, "the port did not take " + std::to_string(settings_.rate) + " bit/s");
    SendByte(port_, kConfirmBitRate);
    const FailedAnswer answer = ReadAcknowledgement(port_, kConfirmBitRate);
    return !answer.Failed() || FailAnswer(Status::SetRateClockError, answer);
}

bool ChipDialogue::ReadAreasAndUnit() {
    struct Areas {
        uint8_t command;
        std::vector<AddressRange>* into;
        bool allowNone;
        const char* what;
    };
    const Areas lists[] = {
        {kQueryUserBootArea, &chip_.userBootAreas, true, "user boot areas"},
        {kQueryUserArea, &chip_.userAreas, false, "user areas"},
        {kQueryEraseBlocks, &chip_.eraseBlocks, false, "erase blocks"},
    };
    std::vector<uint8_t> data;
    std::string why;
    for (const Areas& list : lists) {
        if (!Inquire(list.command, data, Status::QueryAreaError)) return false;
        auto areas = ParseAreas(data, list.allowNone, why);
        if (!areas) return Fail(Status::QueryAreaError, std::string("the chip's ") + list.what + " are refused: " + why);
        *list.into = std::move(*areas);
    }
    if (!Inquire(kQueryProgramUnit, data, Status::QueryPageSizeError)) return false;
    const auto unit = ParseUnit(data, why);
    if (!unit) return Fail(Status::QueryPageSizeError, "the chip's programming unit is refused: " + why);
    chip_.unit = *unit;
    return true;
}

bool ChipDialogue::Run() {
    return Handshake() && SelectDevice() && SelectClockMode() && ReadClockTypes() && ChooseRatios() &&
           SetBitRate() && ReadAreasAndUnit();
}

}  // namespace zantor::inquiry
