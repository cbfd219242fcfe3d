// The devices Zantor knows, one row each, in the order the window offers
// them: adding a device is adding a row.
#pragma once

#include "ProtocolFamily.h"

#include <cstdint>
#include <span>
#include <string>

namespace zantor {

namespace inquiry {
struct ChipChoices;
}

struct DeviceRow {
    const char* name;               // compared whole, exactly, case-sensitively
    const char* bootFile;           // beside the executable; nullptr: none needed
    int32_t openRate;               // bit/s the port opens at
    const ProtocolFamily* family;   // nullptr: a boot program exists, no write sequence does
    uint32_t clockHz;               // inquiry family only
    int rateMultiplier;             // applied to the opening rate after boot-mode entry
    const inquiry::ChipChoices* choices = nullptr;  // "auto" names: the user's --chip, --clock-mode
};

std::span<const DeviceRow> Devices();

// The devices a job can write, in menu order.
std::span<const DeviceRow> WritableDevices();

// The row of that exact name or, for "H8/3069F <clock>MHz" and
// "auto <clock>MHz", a row made for that clock (ClockedDevice.h, AutoDevice.h); nullptr when there is none, with `why`, when
// given, saying what is wrong. Thread-safe.
const DeviceRow* FindDevice(const std::string& name, std::string* why = nullptr);

// How far up a program file may fill the device's image (its family's
// reach; 512 KiB without a family).
uint32_t ImageReach(const DeviceRow& device);

// The row a write job can serve (one with a family), or nullptr.
const DeviceRow* FindWritableDevice(const std::string& name, std::string* why = nullptr);

}  // namespace zantor
