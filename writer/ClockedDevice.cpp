#include "ClockedDevice.h"

#include "inquiry/InquiryProtocol.h"
#include "inquiry/RateMultiplier.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>

namespace zantor {

namespace {

constexpr std::string_view kUnit = "MHz";
constexpr int kMaxIntegerDigits = 3;
constexpr int kMaxDecimals = 4;  // 100 Hz

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// "24.576", no trailing zeros: the clock as a user would write it.
std::string Megahertz(uint32_t hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%04u", hz / 1'000'000, (hz % 1'000'000) / 100);
    std::string shown = text;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    return shown;
}

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", value < 0 ? -value : value);
    return text;
}

std::string Prefix() { return std::string(inquiry::kProcessorPrefix) + " "; }

}  // namespace

bool IsClockedName(const std::string& name) { return name.starts_with(Prefix()); }

std::optional<uint32_t> ParseClockedName(const std::string& name, std::string& why) {
    if (!IsClockedName(name)) {
        why = Quoted(name) + ": not a device name; write the clock in MHz with at most " +
              std::to_string(kMaxDecimals) + " decimals and no blank, as in " + kClockedNameExample;
        return std::nullopt;
    }
    return ParseClockAfter(name, Prefix().size(), kClockedNameExample, why);
}

std::optional<uint32_t> ParseClockAfter(const std::string& name, std::size_t prefixLength, const char* examples,
                                        std::string& why) {
    const std::string form = "write the clock in MHz with at most " + std::to_string(kMaxDecimals) +
                             " decimals and no blank, as in " + examples;
    if (name.size() < prefixLength + kUnit.size() || !name.ends_with(kUnit)) {
        why = Quoted(name) + ": not a device name; " + form;
        return std::nullopt;
    }
    const std::string_view number =
        std::string_view(name).substr(prefixLength, name.size() - prefixLength - kUnit.size());
    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    auto allDigits = [](std::string_view text) {
        for (char c : text)
            if (!IsDigit(c)) return false;
        return true;
    };
    const bool wellFormed = !whole.empty() && whole.size() <= kMaxIntegerDigits && allDigits(whole) &&
                            (point == std::string_view::npos ||
                             (!fraction.empty() && fraction.size() <= kMaxDecimals && allDigits(fraction)));
    if (!wellFormed) {
        why = Quoted(name) + ": \"" + std::string(number) + "\" is not a clock; " + form;
        return std::nullopt;
    }
    uint32_t hz = 0;
    for (char c : whole) hz = hz * 10 + static_cast<uint32_t>(c - '0');
    hz *= 1'000'000;
    uint32_t scale = 100'000;
    for (char c : fraction) {
        hz += static_cast<uint32_t>(c - '0') * scale;
        scale /= 10;
    }
    return hz;
}

const DeviceRow* FindClockedDevice(const std::string& name, const DeviceRow& like, std::string& why) {
    const std::optional<uint32_t> clockHz = ParseClockedName(name, why);
    if (!clockHz) return nullptr;
    if (*clockHz > kHighestClockHz) {
        why = Quoted(name) + ": the H8/3069F runs at " + Megahertz(kHighestClockHz) + " MHz at most";
        return nullptr;
    }
    if (*clockHz < kLowestClockHz) {
        why = Quoted(name) + ": the lowest H8/3069F clock taken is " + Megahertz(kLowestClockHz) + " MHz";
        return nullptr;
    }
    const int multiplier = inquiry::ChooseRateMultiplier(*clockHz, like.openRate);
    if (multiplier == 0) {
        // The opening rate itself is the last one tried.
        const inquiry::RateFit open = inquiry::FitRate(*clockHz, like.openRate);
        why = Quoted(name) + ": at " + Megahertz(*clockHz) + " MHz the chip comes no closer than " +
              Percent(open.errorPercent) + " to " + std::to_string(like.openRate) + " bit/s (" +
              std::to_string(static_cast<long>(open.achieved + 0.5)) + " bit/s); at most " +
              std::to_string(inquiry::kRateTolerancePercent) + " % works";
        return nullptr;
    }
    static std::mutex mutex;
    static std::map<std::string, DeviceRow, std::less<>> rows;
    std::lock_guard lock(mutex);
    auto [at, added] = rows.try_emplace(name);
    if (added) {
        at->second = like;
        at->second.name = at->first.c_str();
        at->second.clockHz = *clockHz;
        at->second.rateMultiplier = multiplier;
    }
    return &at->second;
}

}  // namespace zantor
