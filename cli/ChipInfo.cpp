/*
 * Asks a connected chip to describe itself and prints the answers as text. ShowChipInfo opens the
 * port, runs the dialogue and closes the port again; ChipInfoLines then turns the description and
 * the chosen settings into lines. The dialogue may stop at any step, so ChipInfoLines treats empty
 * or zero fields as not reached and leaves out what depends on them. What was learned is therefore
 * printed even when the dialogue failed, followed by the reason; after an interrupt it is not.
 */
#include "ChipInfo.h"

#include "DeviceTable.h"
#include "ExitStatus.h"
#include "InterruptStop.h"
#include "TracingSerialLine.h"
#include "inquiry/InquiryAnswers.h"

#include <cstdio>

namespace zantor {

namespace {

using namespace inquiry;

// A negative ratio divides the clock and a positive one multiplies it: -2 gives "/2", 4 gives
// "x4".
std::string RatioText(int8_t ratio) { return ratio < 0 ? "/" + std::to_string(-ratio) : "x" + std::to_string(ratio); }

std::string Ranges(const std::vector<AddressRange>& ranges) {
    if (ranges.empty()) return "none";
    std::string text;
    for (const AddressRange& range : ranges)
        text += (text.empty() ? "" : ", ") + RangeText(range) + " (" + std::to_string(range.Size()) + " bytes)";
    return text;
}

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f %%", value);
    return text;
}

}  // namespace

std::vector<std::string> ChipInfoLines(const ChipDescription& chip, const ChipSettings& settings, uint32_t inputHz) {
    std::vector<std::string> lines;
    for (const DeviceEntry& device : chip.devices)
        lines.push_back("device: " + device.code + " " + device.name +
                        (device.code == settings.device.code && !settings.device.code.empty() ? " (selected)" : ""));
    // Nothing further was asked before a device was selected.
    if (settings.device.code.empty()) return lines;
    std::string modes;
    for (const uint8_t mode : chip.clockModes) modes += (modes.empty() ? "" : " ") + std::to_string(mode);
    lines.push_back("clock modes: " + (modes.empty() ? std::string("none") : modes) +
                    "; selected: " + std::to_string(settings.clockMode));
    for (std::size_t i = 0; i < chip.clockTypes.size(); ++i) {
        const ClockType& type = chip.clockTypes[i];
        std::string ratios;
        for (const int8_t ratio : type.ratios) ratios += (ratios.empty() ? "" : " ") + RatioText(ratio);
        // The limits come in hundredths of a megahertz, so 10,000 turns them into hertz: 2000
        // becomes 20,000,000.
        std::string line = "clock type " + std::to_string(i + 1) + ": ratios " + ratios + ", " +
                           MegahertzText(type.minCentiMHz * 10'000u) + " to " + MegahertzText(type.maxCentiMHz * 10'000u);
        // There may be fewer chosen ratios than clock types; a type without one shows just what
        // the chip offers.
        if (i < settings.ratios.size())
            line += "; at " + MegahertzText(inputHz) + ": " + RatioText(settings.ratios[i]) + " = " +
                    MegahertzText(ClockTimesRatio(inputHz, settings.ratios[i]));
        lines.push_back(line);
    }
    // A rate of 0 means that none was settled, so there is no error or divider setting to show.
    if (settings.rate != 0)
        lines.push_back("bit rate: " + std::to_string(settings.rate) + " bit/s, " +
                        Percent(settings.setting.errorPercent) + " at a peripheral clock of " +
                        MegahertzText(settings.peripheralHz) + " (n=" + std::to_string(settings.setting.n) +
                        ", N=" + std::to_string(settings.setting.N) + ")");
    // Neither a programming unit nor a user area is known, so the memory lines would only say
    // "none" for things that were not learned.
    if (chip.unit == 0 && chip.userAreas.empty()) return lines;
    lines.push_back("user boot areas: " + Ranges(chip.userBootAreas));
    lines.push_back("user areas: " + Ranges(chip.userAreas));
    if (!chip.eraseBlocks.empty())
        lines.push_back("erase blocks: " + std::to_string(chip.eraseBlocks.size()) + ", first " +
                        RangeText(chip.eraseBlocks.front()) + ", last " + RangeText(chip.eraseBlocks.back()));
    if (chip.unit != 0) lines.push_back("programming unit: " + std::to_string(chip.unit) + " bytes");
    return lines;
}

int ShowChipInfo(const DeviceRow& row, const std::string& portName, std::chrono::milliseconds readTimeout,
                 const std::shared_ptr<TraceFile>& trace) {
    InterruptStop interrupt;
    SerialPort port(MakeSystemSerialLine(trace));
    port.SetReadTimeout(readTimeout);
    std::printf("%s\n%s\n", row.name, StatusText(Status::SerialPortChecking));
    // Flushed now, so that the status is seen while opening the port may still take time, even
    // with stdout buffered.
    std::fflush(stdout);
    if (!port.Open(portName, row.openRate)) {
        std::printf("%s\n", StatusText(Status::SerialPortError));
        std::fprintf(stderr, "zantor-cli: cannot open port: %s\n", port.LastOpenError().c_str());
        return kExitFailed;
    }
    // An interrupt can abort the dialogue only from here on, once the port is open. The handler
    // refers to the port and is taken off again before Close.
    interrupt.AbortWith([&port] { port.Abort(); });
    ChipDialogue dialogue(port, row.clockHz, row.choices ? *row.choices : ChipChoices{});
    const bool answered = dialogue.Run();
    interrupt.AbortWith([] {});
    // Read before Close, while the port still stands as the dialogue left it; the answer picks the
    // message at the end.
    const bool lost = port.LineLost();
    port.Close();
    if (interrupt.Interrupted()) {
        std::fprintf(stderr, "zantor-cli: interrupted\n");
        return kExitInterrupted;
    }
    // Comes before the check of `answered`, so that a failed dialogue also shows how far it got.
    for (const std::string& line : ChipInfoLines(dialogue.Chip(), dialogue.Settings(), row.clockHz))
        std::printf("%s\n", line.c_str());
    if (answered) return kExitWritten;
    std::printf("%s\n", StatusText(dialogue.FailedStatus()));
    if (lost)
        std::fprintf(stderr, "zantor-cli: the serial line went away (adapter unplugged?)\n");
    else
        std::fprintf(stderr, "zantor-cli: %s\n", dialogue.Why().c_str());
    return kExitFailed;
}

}  // namespace zantor
