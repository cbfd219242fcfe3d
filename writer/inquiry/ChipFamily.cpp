#include "ChipFamily.h"

#include "ChipDialogue.h"
#include "DeviceTable.h"
#include "HexByte.h"
#include "InquiryAnswers.h"
#include "InquiryCommands.h"
#include "InquiryProtocol.h"
#include "PortExchange.h"
#include "VerifyCommands.h"
#include "WriteData.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace zantor {

namespace inquiry {

namespace {

constexpr uint8_t kErased = 0xFF;
constexpr std::size_t kOutsideShown = 4;  // ranges named; the rest counted
constexpr uint32_t kReadBackBytes = 8192;  // at most per memory read

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

const AddressRange* AreaOf(const ChipDescription& chip, uint32_t first, uint32_t last) {
    for (const AddressRange& area : chip.userAreas)
        if (area.Contains(first) && area.Contains(last)) return &area;
    return nullptr;
}

bool Touched(const FlashImage& image, uint32_t address, uint32_t unit) {
    for (uint32_t page = address / FlashImage::kPageSize; page <= (address + unit - 1) / FlashImage::kPageSize; ++page)
        if (image.flags[page] == FlashImage::kMarked) return true;
    return std::any_of(&image.bytes[address], &image.bytes[address] + unit, [](uint8_t b) { return b != kErased; });
}

// From the unit's first byte of data to its last; a range runs on through
// the units that follow it, whatever 0xFF bytes lie between.
void AddOutside(std::vector<AddressRange>& outside, const FlashImage& image, uint32_t address, uint32_t unit) {
    const uint8_t* begin = &image.bytes[address];
    const auto isData = [](uint8_t b) { return b != kErased; };
    const uint8_t* first = std::find_if(begin, begin + unit, isData);
    if (first == begin + unit) return;
    const uint8_t* last = std::find_if(std::make_reverse_iterator(begin + unit), std::make_reverse_iterator(first),
                                       isData).base() - 1;
    const AddressRange range{address + static_cast<uint32_t>(first - begin), address + static_cast<uint32_t>(last - begin)};
    if (!outside.empty() && outside.back().last + unit >= address)
        outside.back().last = range.last;
    else
        outside.push_back(range);
}

std::string AreaList(const ChipDescription& chip) {
    std::string text;
    for (const AddressRange& area : chip.userAreas) text += (text.empty() ? "" : ", ") + RangeText(area);
    return text;
}

}  // namespace

UnitPlan PlanUnits(const FlashImage& image, const ChipDescription& chip) {
    UnitPlan plan;
    const uint32_t unit = chip.unit;
    for (const AddressRange& area : chip.userAreas)
        if (area.first % unit != 0 || area.Size() % unit != 0) {
            plan.why = "the chip's user area " + RangeText(area) + " is not a whole number of its " +
                       std::to_string(unit) + "-byte units";
            return plan;
        }
    // The image ends on a page, a unit divides a page: no unit runs past its end.
    for (uint32_t address = 0; address < image.Size(); address += unit) {
        if (!Touched(image, address, unit)) continue;
        if (AreaOf(chip, address, address + unit - 1)) {
            plan.units.push_back(address);
            continue;
        }
        // Only the file's own bytes outside count; a marked page's 0xFF fill does not.
        AddOutside(plan.outside, image, address, unit);
    }
    if (!plan.outside.empty()) {
        std::string ranges;
        for (std::size_t i = 0; i < plan.outside.size() && i < kOutsideShown; ++i)
            ranges += (i ? ", " : "") + RangeText(plan.outside[i]);
        if (plan.outside.size() > kOutsideShown)
            ranges += " and " + std::to_string(plan.outside.size() - kOutsideShown) + " more";
        plan.why = "the file has data at " + ranges + ", outside every user area of the chip (" + AreaList(chip) +
                   "); nothing was erased";
    }
    return plan;
}

uint32_t UserAreaSum(const FlashImage& image, const ChipDescription& chip) {
    uint64_t sum = 0;
    for (const AddressRange& area : chip.userAreas) {
        // Past the image every byte is erased: counted, not walked (an area may span 4 GiB).
        const uint64_t imageEnd = std::clamp<uint64_t>(image.Size(), area.first, uint64_t{area.last} + 1);
        for (uint64_t at = area.first; at < imageEnd; ++at) sum += image.bytes[at];
        sum += kErased * (area.Size() - (imageEnd - area.first));
    }
    return static_cast<uint32_t>(sum);
}

}  // namespace inquiry

namespace {

using namespace inquiry;

StageResult FailedUnit(SerialPort& port, JobReporter& reporter, Status status, const std::string& why) {
    if (!port.LineLost() && !why.empty()) reporter.Diagnose(why);
    return StageResult::Fail(status);
}

std::vector<uint8_t> UnitFrame(const FlashImage& image, uint32_t address, uint32_t unit) {
    std::vector<uint8_t> frame{kProgram};
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(address >> shift));
    frame.insert(frame.end(), &image.bytes[address], &image.bytes[address] + unit);
    frame.push_back(0);
    frame.back() = Checksum(frame);
    return frame;
}

std::string UnitName(uint32_t address) {
    char text[48];
    std::snprintf(text, sizeof text, "programming frame at 0x%08X", address);
    return text;
}

StageResult SendUnits(SerialPort& port, const FlashImage& image, const ChipDescription& chip,
                      const std::vector<uint32_t>& units, JobReporter& reporter) {
    reporter.StartProgress(static_cast<int32_t>(units.size()));
    for (const uint32_t address : units) {
        const auto frame = UnitFrame(image, address, chip.unit);
        port.Write(frame.data(), frame.size());
        if (const auto answer = ReadAcknowledgement(port, kProgram); answer.Failed())
            return FailedUnit(port, reporter, Status::WriteDataFailed, Explain(answer, UnitName(address)));
        reporter.StepProgress();
    }
    SendByte(port, kProgram);
    port.Write(kEndAddress, sizeof kEndAddress);
    SendByte(port, kEndChecksum);
    if (const auto answer = ReadAcknowledgement(port, kProgram); answer.Failed())
        return FailedUnit(port, reporter, Status::WriteDataFailed, Explain(answer, "end frame"));
    return StageResult::Ok();
}

StageResult VerifySum(SerialPort& port, const FlashImage& image, const ChipDescription& chip, JobReporter& reporter) {
    std::string problem;
    const auto chipSum = VerifyCommands(port).UserMatSum(problem);
    if (!chipSum) return FailedUnit(port, reporter, Status::VerifyError, "verify: " + problem);
    const uint32_t fileSum = UserAreaSum(image, chip);
    if (*chipSum != fileSum)
        return FailedUnit(port, reporter, Status::VerifyError,
                      "verify: the chip's user area sum is " + Hex(*chipSum) + ", the file's " + Hex(fileSum));
    return StageResult::Ok();
}

// Runs of adjacent written units inside one user area, one memory read each.
StageResult VerifyRead(SerialPort& port, const FlashImage& image, const ChipDescription& chip,
                       const std::vector<uint32_t>& units, JobReporter& reporter) {
    reporter.StartProgress(static_cast<int32_t>(units.size()));
    VerifyCommands commands(port);
    std::vector<uint8_t> read;
    for (std::size_t i = 0; i < units.size();) {
        const uint32_t first = units[i];
        const AddressRange* area = AreaOf(chip, first, first);
        std::size_t count = 1;
        while (i + count < units.size() && units[i + count] == first + count * chip.unit &&
               (count + 1) * chip.unit <= kReadBackBytes && area->Contains(units[i + count]))
            ++count;
        read.assign(count * chip.unit, 0);
        std::size_t stepped = 0;
        std::string problem;
        const bool ok = commands.ReadUserMat(first, read, [&](std::size_t received) {
            for (; stepped < received / chip.unit; ++stepped) reporter.StepProgress();
        }, problem);
        if (!ok) return FailedUnit(port, reporter, Status::VerifyError, "verify: " + problem);
        for (std::size_t k = 0; k < read.size(); ++k)
            if (read[k] != image.bytes[first + k])
                return FailedUnit(port, reporter, Status::VerifyError,
                              "verify: first difference at " + Hex(first + static_cast<uint32_t>(k)) + ": written " +
                                  HexByte(image.bytes[first + k]) + ", read back " + HexByte(read[k]));
        i += count;
    }
    return StageResult::Ok();
}

StageResult WriteChip(SerialPort& port, const DeviceRow& device, const WriteData& data, VerifyMode verify,
                      JobReporter& reporter) {
    if (data.bytesPastImage > 0 || data.recordsPastImage > 0)
        return FailedUnit(port, reporter, Status::FileOutsideFlash,
                      "the file has data past " + Hex(data.image.reach - 1) + ", beyond the " +
                          ReachText(data.image.reach) + " Zantor writes; nothing was sent");
    ChipDialogue dialogue(port, device.clockHz, device.choices ? *device.choices : ChipChoices{});
    const bool ready = dialogue.Run();
    if (const DeviceEntry& taken = dialogue.Settings().device; !taken.code.empty())
        reporter.Identified({taken.code, taken.name});
    if (!ready) return FailedUnit(port, reporter, dialogue.FailedStatus(), dialogue.Why());
    const ChipDescription& chip = dialogue.Chip();
    // Before the erase: a file that does not fit leaves the flash as it was.
    const UnitPlan plan = PlanUnits(data.image, chip);
    if (!plan.why.empty()) return FailedUnit(port, reporter, Status::FileOutsideFlash, plan.why);

    reporter.Stage(Status::WritingProgramLoading);
    InquiryCommands commands(port, device.name);
    if (!commands.SendCommand(kEraseAll))
        return FailedUnit(port, reporter, Status::FlushEraseError, Explain(commands.Failure()));
    if (!commands.SendCommand(kEnterProgramming))
        return FailedUnit(port, reporter, Status::WritingProgramTransferError, Explain(commands.Failure()));

    reporter.Stage(Status::Writing);
    if (const StageResult sent = SendUnits(port, data.image, chip, plan.units, reporter); !sent.ok) return sent;
    if (verify == VerifyMode::None) return StageResult::Ok();
    reporter.Stage(Status::Verifying);
    return verify == VerifyMode::Sum ? VerifySum(port, data.image, chip, reporter)
                                     : VerifyRead(port, data.image, chip, plan.units, reporter);
}

}  // namespace

const ProtocolFamily kChipInquiryFamily = {"inquiry (any chip)", false, nullptr, nullptr, nullptr,
                                         // handshake 2, twelve inquiries and selections, erase, end frame
                                         16, 1, WriteChip, FlashImage::kWideReach};

}  // namespace zantor
