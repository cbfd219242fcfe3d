#include "DeviceTable.h"

#include "ChipClock.h"

namespace zantor::sim {

namespace {

const DeviceProfile kDevices[] = {
    // name               family           clock Hz    mult  opened at
    {"H8/3069F 20MHz", Family::Inquiry, 20000000, 3, 19200},
    {"H8/3069F 25MHz", Family::Inquiry, 25000000, 6, 19200},
    {"H8/3068F", Family::Classic, 0, 6, 19200},
    {"SH/7145F", Family::Classic, 0, 6, 19200},
    {"SH/7045F", Family::Classic, 0, 6, 19200},
    {"H8/3052F", Family::Classic, 0, 6, 19200},
    {"SH/7706A", Family::Monitor, 0, 1, 115200},
};

constexpr std::string_view kClockedPrefix = "H8/3069F ";
constexpr std::string_view kClockedSuffix = "MHz";
constexpr uint32_t kClockFloorHz = 2000000;
constexpr uint32_t kClockCeilingHz = 25000000;
constexpr int kInquiryOpeningRate = 19200;

// "16", "24.576", "14.7456": one to three digits, then at most four
// decimals (100 Hz).
std::optional<uint32_t> ParseMegahertz(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.empty() || whole.size() > 3 || fraction.size() > 4) return std::nullopt;
    if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
    uint32_t hz = 0;
    for (const char c : whole) {
        if (c < '0' || c > '9') return std::nullopt;
        hz = hz * 10 + static_cast<uint32_t>(c - '0');
    }
    hz *= 1000000;
    uint32_t place = 100000;
    for (const char c : fraction) {
        if (c < '0' || c > '9') return std::nullopt;
        hz += static_cast<uint32_t>(c - '0') * place;
        place /= 10;
    }
    return hz;
}

}  // namespace

std::span<const DeviceProfile> Devices() { return kDevices; }

std::optional<DeviceProfile> FindDevice(std::string_view name, std::string* why) {
    for (const auto& device : kDevices)
        if (device.name == name) return device;
    auto refuse = [&](const std::string& reason) -> std::optional<DeviceProfile> {
        if (why) *why = reason;
        return std::nullopt;
    };
    const std::string quoted = "\"" + std::string(name) + "\"";
    if (!name.starts_with(kClockedPrefix)) return refuse("unknown device " + quoted);
    if (!name.ends_with(kClockedSuffix))
        return refuse(quoted + ": an H8/3069F at another clock is named like \"H8/3069F 24.576MHz\"");
    std::string_view number = name.substr(kClockedPrefix.size());
    number.remove_suffix(kClockedSuffix.size());
    const auto clockHz = ParseMegahertz(number);
    if (!clockHz)
        return refuse(quoted + ": the clock must be MHz with at most 4 decimals, like \"H8/3069F 24.576MHz\"");
    if (*clockHz > kClockCeilingHz) return refuse(quoted + ": an H8/3069F runs at 25 MHz at most");
    if (*clockHz < kClockFloorHz) return refuse(quoted + ": the slowest H8/3069F played runs at 2 MHz");
    const int multiplier = LargestUsableMultiplier(*clockHz, kInquiryOpeningRate);
    if (multiplier == 0)
        return refuse(quoted + ": at that clock the chip cannot make " + std::to_string(kInquiryOpeningRate) +
                      " bit/s within " + std::to_string(kRateToleranceInPercent) + " %");
    return DeviceProfile{std::string(name), Family::Inquiry, *clockHz, multiplier, kInquiryOpeningRate};
}

std::string_view FamilyName(Family family) {
    switch (family) {
    case Family::Classic: return "classic boot mode";
    case Family::Inquiry: return "inquiry/selection boot mode";
    case Family::Monitor: return "monitor mode";
    }
    return "";
}

}  // namespace zantor::sim
