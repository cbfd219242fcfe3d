#include "AutoDevice.h"

#include "ClockedDevice.h"
#include "inquiry/ChipFamily.h"

#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace zantor {

namespace {

constexpr char kPrefix[] = "auto ";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
// The handshake's rate: every chip of the mode adjusts to it from a few MHz up.
constexpr int32_t kOpenRate = 9600;

struct KeptRow {
    DeviceRow row{};
    std::string name;
    inquiry::ChipChoices choices;
};

// Rows handed out live as long as the program: a job's pointer never dangles.
struct KeptRows {
    std::mutex mutex;
    std::map<std::tuple<std::string, std::string, int, uint32_t, bool>, std::unique_ptr<KeptRow>> rows;

    const DeviceRow* Keep(const std::string& name, uint32_t clockHz, const inquiry::ChipChoices& choices) {
        std::lock_guard lock(mutex);
        auto& kept =
            rows[{name, choices.chip, choices.clockMode ? *choices.clockMode : -1, choices.rate, choices.maxRate}];
        if (!kept) {
            kept = std::make_unique<KeptRow>();
            kept->name = name;
            kept->choices = choices;
            kept->row = {kept->name.c_str(), nullptr, kOpenRate, &kChipInquiryFamily, clockHz, 1, &kept->choices};
        }
        return &kept->row;
    }
};

KeptRows& Kept() {
    static KeptRows kept;
    return kept;
}

}  // namespace

bool IsAutoName(const std::string& name) {
    if (name.size() < kPrefixLength) return false;
    for (std::size_t i = 0; i < kPrefixLength; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i]) return false;
    return true;
}

const DeviceRow* FindAutoDevice(const std::string& name, std::string& why) {
    if (!IsAutoName(name)) {
        why = "\"" + name + "\": not a device name";
        return nullptr;
    }
    const auto clockHz = ParseClockAfter(name, kPrefixLength, kAutoNameExample, why);
    if (!clockHz) return nullptr;
    if (*clockHz < kLowestAutoClockHz || *clockHz > kHighestAutoClockHz) {
        why = "\"" + name + "\": the clock goes from " + inquiry::MegahertzText(kLowestAutoClockHz) + " to " +
              inquiry::MegahertzText(kHighestAutoClockHz);
        return nullptr;
    }
    return Kept().Keep(name, *clockHz, {});
}

const DeviceRow* WithChipChoices(const DeviceRow& row, const inquiry::ChipChoices& choices) {
    return Kept().Keep(row.name, row.clockHz, choices);
}

}  // namespace zantor
