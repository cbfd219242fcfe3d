#include "InquiryAnswers.h"

#include <algorithm>
#include <cstdio>

namespace zantor::inquiry {

namespace {

constexpr std::size_t kCodeSize = 4;
constexpr std::size_t kAreaFieldSize = 8;  // first[4] last[4]
constexpr std::size_t kRangeFieldSize = 4;  // min[2] max[2]
constexpr uint32_t kLargestUnit = 1024;
constexpr uint32_t kUnitsWritten[] = {128, 256};

uint32_t Big32(AnswerData data, std::size_t at) {
    return uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
}

uint16_t Big16(AnswerData data, std::size_t at) { return static_cast<uint16_t>(data[at] << 8 | data[at + 1]); }

std::string Count(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Empty when `data` holds exactly a count byte and `count` fields of `field` bytes.
std::string SizeMismatch(AnswerData data, std::size_t field, const char* one, const char* many) {
    const std::size_t count = data[0];
    const std::size_t due = 1 + count * field;
    if (data.size() == due) return {};
    return "it counts " + Count(count, one, many) + " (" + std::to_string(due) + " data bytes) but carries " +
           std::to_string(data.size());
}

}  // namespace

uint32_t ClockTimesRatio(uint32_t inputHz, int8_t ratio) {
    if (ratio > 0) return inputHz * static_cast<uint32_t>(ratio);
    if (ratio < 0) return inputHz / static_cast<uint32_t>(-ratio);
    return 0;
}

std::string RangeText(const AddressRange& range) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X-0x%08X", range.first, range.last);
    return text;
}

std::optional<std::vector<DeviceEntry>> ParseDevices(AnswerData data, std::string& why) {
    if (data.empty() || data[0] == 0) {
        why = "it lists no device";
        return std::nullopt;
    }
    std::vector<DeviceEntry> devices;
    std::size_t at = 1;
    for (std::size_t entry = 0; entry < data[0]; ++entry) {
        if (at >= data.size()) {
            why = "it counts " + Count(data[0], "device", "devices") + " but holds " + std::to_string(entry);
            return std::nullopt;
        }
        const std::size_t count = data[at];
        if (count < kCodeSize || at + 1 + count > data.size()) {
            why = "device " + std::to_string(entry + 1) + " claims " + std::to_string(count) +
                  " characters, " + (count < kCodeSize ? "fewer than its 4-byte code" : "more than the answer holds");
            return std::nullopt;
        }
        const auto* text = reinterpret_cast<const char*>(&data[at + 1]);
        std::string name(text + kCodeSize, count - kCodeSize);
        // Some chips pad the name with zero bytes.
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        devices.push_back({std::string(text, kCodeSize), name});
        at += 1 + count;
    }
    if (at != data.size()) {
        why = "it carries " + std::to_string(data.size() - at) + " bytes after its last device";
        return std::nullopt;
    }
    return devices;
}

ClockModeReadings ParseClockModes(AnswerData data) {
    ClockModeReadings readings;
    readings.plain.assign(data.begin(), data.end());
    if (!data.empty() && data[0] == data.size() - 1) readings.counted.emplace(data.begin() + 1, data.end());
    return readings;
}

std::optional<std::vector<std::vector<int8_t>>> ParseRatios(AnswerData data, std::string& why) {
    if (data.empty() || data[0] == 0) {
        why = "it lists no clock type";
        return std::nullopt;
    }
    std::vector<std::vector<int8_t>> types;
    std::size_t at = 1;
    for (std::size_t type = 0; type < data[0]; ++type) {
        if (at >= data.size() || data[at] == 0 || at + 1 + data[at] > data.size()) {
            why = "clock type " + std::to_string(type + 1) + " of " + std::to_string(data[0]) +
                  (at < data.size() && data[at] == 0 ? " offers no ratio" : " lies past the end of the answer");
            return std::nullopt;
        }
        std::vector<int8_t> ratios;
        for (std::size_t i = 0; i < data[at]; ++i) {
            const auto ratio = static_cast<int8_t>(data[at + 1 + i]);
            if (ratio == 0) {
                why = "clock type " + std::to_string(type + 1) + " offers a ratio of 0";
                return std::nullopt;
            }
            ratios.push_back(ratio);
        }
        types.push_back(std::move(ratios));
        at += 1 + data[at];
    }
    if (at != data.size()) {
        why = "it carries " + std::to_string(data.size() - at) + " bytes after its last clock type";
        return std::nullopt;
    }
    return types;
}

std::optional<std::vector<FrequencyRange>> ParseFrequencies(AnswerData data, std::string& why) {
    if (data.empty() || data[0] == 0) {
        why = "it lists no clock type";
        return std::nullopt;
    }
    if (why = SizeMismatch(data, kRangeFieldSize, "clock type", "clock types"); !why.empty()) return std::nullopt;
    std::vector<FrequencyRange> ranges;
    for (std::size_t at = 1; at < data.size(); at += kRangeFieldSize) {
        const FrequencyRange range{Big16(data, at), Big16(data, at + 2)};
        if (range.minCentiMHz > range.maxCentiMHz || range.maxCentiMHz == 0) {
            why = "clock type " + std::to_string(ranges.size() + 1) + " runs from " +
                  std::to_string(range.minCentiMHz) + " to " + std::to_string(range.maxCentiMHz) + " (MHz x 100)";
            return std::nullopt;
        }
        ranges.push_back(range);
    }
    return ranges;
}

std::optional<std::vector<AddressRange>> ParseAreas(AnswerData data, bool allowNone, std::string& why) {
    if (data.empty() || (data[0] == 0 && !allowNone)) {
        why = "it lists no area";
        return std::nullopt;
    }
    if (why = SizeMismatch(data, kAreaFieldSize, "area", "areas"); !why.empty()) return std::nullopt;
    std::vector<AddressRange> areas;
    for (std::size_t at = 1; at < data.size(); at += kAreaFieldSize) {
        const AddressRange area{Big32(data, at), Big32(data, at + 4)};
        if (area.first > area.last) {
            why = "an area ends before it starts: " + RangeText(area);
            return std::nullopt;
        }
        for (const AddressRange& other : areas)
            if (area.first <= other.last && other.first <= area.last) {
                why = "areas " + RangeText(other) + " and " + RangeText(area) + " overlap";
                return std::nullopt;
            }
        areas.push_back(area);
    }
    return areas;
}

std::optional<uint32_t> ParseUnit(AnswerData data, std::string& why) {
    if (data.size() != 2) {
        why = "it carries " + std::to_string(data.size()) + " data bytes where a unit takes 2";
        return std::nullopt;
    }
    const uint32_t unit = Big16(data, 0);
    if (unit == 0 || unit > kLargestUnit) {
        why = "a unit of " + std::to_string(unit) + " bytes is no chip's (1 to " + std::to_string(kLargestUnit) + ")";
        return std::nullopt;
    }
    if (std::find(std::begin(kUnitsWritten), std::end(kUnitsWritten), unit) == std::end(kUnitsWritten)) {
        why = "a unit of " + std::to_string(unit) + " bytes; Zantor writes units of 128 or 256 bytes";
        return std::nullopt;
    }
    return unit;
}

}  // namespace zantor::inquiry
