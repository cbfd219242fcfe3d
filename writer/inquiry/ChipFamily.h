// Any chip of the inquiry/selection boot mode, named "auto <clock>MHz": the
// chip is asked what it is, the file is checked against its user areas and
// unit before its flash is erased, then written one unit a frame.
#pragma once

#include "ChipDescription.h"
#include "FlashImage.h"
#include "ProtocolFamily.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zantor {

extern const ProtocolFamily kChipInquiryFamily;

namespace inquiry {

// The units a file needs written: unit-aligned, ascending. A unit is
// touched when it lies in a page the file marked or holds a byte other than
// 0xFF. `outside`: the file's bytes that lie in no user area.
struct UnitPlan {
    std::vector<uint32_t> units;
    std::vector<AddressRange> outside;
    std::string why;  // non-empty: the file cannot be written to this chip
};
UnitPlan PlanUnits(const FlashImage& image, const ChipDescription& chip);

// The 32-bit sum the chip's `4B` answers after a write of `image`: its
// bytes over every user area, 0xFF where the image does not reach.
uint32_t UserAreaSum(const FlashImage& image, const ChipDescription& chip);

}  // namespace inquiry
}  // namespace zantor
