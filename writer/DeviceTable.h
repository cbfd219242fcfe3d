// The devices Zantor knows, one row each: adding a device is adding a row.
#pragma once

#include <cstdint>
#include <string>

namespace zantor {

enum class Family {
    None,     // a boot program exists for it, but no write sequence does
    Classic,  // boot program sent into the chip, 256-byte echoed pages
    Inquiry,  // the chip's own inquiry/selection command set, 128-byte frames
    Monitor,  // a board monitor erases on command, then 256-byte pages
};

struct DeviceRow {
    const char* name;      // compared whole, exactly, case-sensitively
    const char* bootFile;  // beside the executable; nullptr: none needed
    int32_t openRate;      // bit/s the port opens at
    Family family;
    int clockMHz;          // inquiry family only
    int rateMultiplier;    // applied to the opening rate after boot-mode entry
};

// Rows with a boot file are matched in this order.
inline constexpr DeviceRow kDevices[] = {
    // name              boot file       open rate family           MHz  mult
    {"H8/3052F",       "boot3052.bin", 19200,  Family::Classic, 0,  6},
    {"SH/7045F",       "boot7045.bin", 19200,  Family::Classic, 0,  6},
    {"SH/7145F",       "boot7145.bin", 19200,  Family::Classic, 0,  6},
    {"H8/3048F",       "boot3048.bin", 19200,  Family::None,    0,  0},
    {"H8/3067F",       "boot3067.bin", 19200,  Family::None,    0,  0},
    {"H8/3068F",       "boot3068.bin", 19200,  Family::Classic, 0,  6},
    {"H8/3069F 25MHz", nullptr,        19200,  Family::Inquiry, 25, 6},
    {"H8/3069F 20MHz", nullptr,        19200,  Family::Inquiry, 20, 3},
    {"SH/7706A",       nullptr,        115200, Family::Monitor, 0,  1},
};

// The window's device list, in the order it is offered.
inline constexpr const char* kDeviceMenu[] = {
    "H8/3069F 20MHz", "H8/3069F 25MHz", "H8/3068F", "SH/7145F",
    "SH/7045F",       "H8/3052F",       "SH/7706A",
};

// The row of that exact name, or nullptr.
const DeviceRow* FindDevice(const std::string& name);

// The row a write job can serve (a family other than None), or nullptr.
const DeviceRow* FindProfile(const std::string& name);

}  // namespace zantor
