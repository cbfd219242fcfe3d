#include "ChipProfile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace zantor::sim {

namespace {

constexpr uint32_t kHighestFlashByte = 0xFFFFFF;  // 16 MiB of simulated flash at most

bool ReadMegahertz(std::istringstream& in, uint16_t& centi) {
    double mhz = 0;
    if (!(in >> mhz) || mhz < 0 || mhz > 655.35) return false;
    centi = static_cast<uint16_t>(std::lround(mhz * 100));
    return true;
}

bool ReadRange(std::istringstream& in, std::vector<ChipProfile::Range>& into) {
    std::string first;
    std::string last;
    if (!(in >> first >> last)) return false;
    try {
        into.push_back({static_cast<uint32_t>(std::stoul(first, nullptr, 0)),
                        static_cast<uint32_t>(std::stoul(last, nullptr, 0))});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool ReadClock(std::istringstream& in, std::vector<ChipProfile::ClockType>& into) {
    ChipProfile::ClockType type;
    std::string word;
    while (in >> word && word != "in") {
        try {
            const int ratio = std::stoi(word);
            if (ratio < -128 || ratio > 127 || ratio == 0) return false;
            type.ratios.push_back(static_cast<int8_t>(ratio));
        } catch (const std::exception&) {
            return false;
        }
    }
    if (word != "in" || type.ratios.empty()) return false;
    if (!ReadMegahertz(in, type.minCentiMHz) || !ReadMegahertz(in, type.maxCentiMHz)) return false;
    into.push_back(type);
    return true;
}

bool ReadLine(const std::string& key, std::istringstream& in, ChipProfile& profile) {
    if (key == "device") {
        ChipProfile::Device device;
        if (!(in >> device.code) || device.code.size() != 4) return false;
        std::getline(in >> std::ws, device.name);
        profile.devices.push_back(device);
        return !device.name.empty();
    }
    if (key == "clock-modes") {
        std::string layout;
        if (!(in >> layout) || (layout != "counted" && layout != "plain")) return false;
        profile.countedClockModes = layout == "counted";
        unsigned mode = 0;
        while (in >> mode) profile.clockModes.push_back(static_cast<uint8_t>(mode));
        return in.eof();
    }
    if (key == "input") return ReadMegahertz(in, profile.inputMinCentiMHz) && ReadMegahertz(in, profile.inputMaxCentiMHz);
    if (key == "clock") return ReadClock(in, profile.clockTypes);
    if (key == "user-boot-area") return ReadRange(in, profile.userBootAreas);
    if (key == "user-area") return ReadRange(in, profile.userAreas);
    if (key == "block") return ReadRange(in, profile.blocks);
    if (key == "unit") return static_cast<bool>(in >> profile.unit);
    if (key == "erase-ms") return static_cast<bool>(in >> profile.eraseMs);
    if (key == "program-us") return static_cast<bool>(in >> profile.programUs);
    return false;
}

}  // namespace

std::shared_ptr<const ChipProfile> ReadChipProfile(const std::string& path, std::string& why) {
    std::ifstream file(path);
    if (!file) {
        why = "cannot read the chip profile " + path;
        return nullptr;
    }
    auto profile = std::make_shared<ChipProfile>();
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
        if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream in(text);
        std::string key;
        if (!(in >> key)) continue;
        if (!ReadLine(key, in, *profile)) {
            why = path + ":" + std::to_string(number) + ": \"" + text + "\" is not a profile line";
            return nullptr;
        }
    }
    if (profile->devices.empty() || profile->clockTypes.empty() || profile->userAreas.empty()) {
        why = path + ": a profile needs a device, a clock and a user area";
        return nullptr;
    }
    for (const ChipProfile::Range& area : profile->userAreas)
        if (area.first > area.last || area.last > kHighestFlashByte) {
            why = path + ": a user area runs from its first to its last address, at most 0xFFFFFF";
            return nullptr;
        }
    return profile;
}

uint32_t FlashSize(const ChipProfile& profile, uint32_t least) {
    uint32_t size = least;
    for (const ChipProfile::Range& area : profile.userAreas) size = std::max(size, area.last + 1);
    return size;
}

}  // namespace zantor::sim
