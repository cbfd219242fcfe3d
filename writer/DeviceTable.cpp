#include "DeviceTable.h"

#include "AutoDevice.h"
#include "ClockedDevice.h"

#include "classic/ClassicFamily.h"
#include "inquiry/InquiryFamily.h"
#include "monitor/MonitorFamily.h"

namespace zantor {

namespace {

// Writable devices first, in menu order; then the names that have a boot
// program file but no write sequence.
constexpr DeviceRow kDevices[] = {
    // name              boot file       open rate family           clock Hz    mult
    {"H8/3069F 20MHz", nullptr,        19200,  &kInquiryFamily, 20'000'000, 3},
    {"H8/3069F 25MHz", nullptr,        19200,  &kInquiryFamily, 25'000'000, 6},
    {"H8/3068F",       "boot3068.bin", 19200,  &kClassicFamily, 0,  6},
    {"SH/7145F",       "boot7145.bin", 19200,  &kClassicFamily, 0,  6},
    {"SH/7045F",       "boot7045.bin", 19200,  &kClassicFamily, 0,  6},
    {"H8/3052F",       "boot3052.bin", 19200,  &kClassicFamily, 0,  6},
    {"SH/7706A",       nullptr,        115200, &kMonitorFamily, 0,  1},
    {"H8/3048F",       "boot3048.bin", 19200,  nullptr,         0,  0},
    {"H8/3067F",       "boot3067.bin", 19200,  nullptr,         0,  0},
};

constexpr std::size_t CountWritable() {
    std::size_t count = 0;
    while (count < std::size(kDevices) && kDevices[count].family) ++count;
    return count;
}

constexpr std::size_t kWritable = CountWritable();

// A name with a clock of its own takes everything else from this row.
constexpr const DeviceRow& kClockedLike = kDevices[0];
static_assert(kClockedLike.family == &kInquiryFamily, "the clocked H8/3069F takes after an inquiry row");
static_assert([] {
    for (std::size_t i = kWritable; i < std::size(kDevices); ++i)
        if (kDevices[i].family) return false;
    return true;
}(), "writable devices come first, in menu order");

}  // namespace

std::span<const DeviceRow> Devices() { return kDevices; }

std::span<const DeviceRow> WritableDevices() { return {kDevices, kWritable}; }

const DeviceRow* FindDevice(const std::string& name, std::string* why) {
    for (const auto& row : kDevices)
        if (name == row.name) return &row;
    std::string reason = "unknown device \"" + name + "\"";
    const DeviceRow* row = IsClockedName(name) ? FindClockedDevice(name, kClockedLike, reason)
                           : IsAutoName(name)  ? FindAutoDevice(name, reason)
                                               : nullptr;
    if (!row && why) *why = reason;
    return row;
}

const DeviceRow* FindWritableDevice(const std::string& name, std::string* why) {
    const DeviceRow* row = FindDevice(name, why);
    if (row && !row->family) {
        if (why) *why = "unknown device \"" + name + "\"";
        return nullptr;
    }
    return row;
}

uint32_t ImageReach(const DeviceRow& device) { return device.family ? device.family->imageReach : FlashImage::kSize; }

}  // namespace zantor
