#include "inquiry/ChipFamily.h"

#include <gtest/gtest.h>

#include <memory>

namespace zantor::inquiry {
namespace {

struct Data {
    uint32_t address;
    std::vector<uint8_t> bytes;
    bool markPage = true;  // as the loader marks the page a record starts in
};

std::unique_ptr<FlashImage> Image(const std::vector<Data>& records) {
    auto image = std::make_unique<FlashImage>();
    image->Reset(FlashImage::kWideReach);
    for (const Data& record : records) {
        image->Grow(record.address + record.bytes.size());
        std::copy(record.bytes.begin(), record.bytes.end(), &image->bytes[record.address]);
        if (record.markPage) image->flags[record.address / FlashImage::kPageSize] = FlashImage::kMarked;
    }
    return image;
}

TEST(ChipFamilyTest, UnitsTheFileTouchesInsideTheUserAreas) {
    const std::vector<uint8_t> sixteen(16, 0x5A);
    const struct {
        const char* what;
        std::vector<Data> records;
        uint32_t unit;
        std::vector<AddressRange> areas;
        std::vector<uint32_t> units;
        std::string why;
    } cases[] = {
        {"a marked page is two 128-byte units", {{0x10, sixteen}}, 128, {{0, 0x7FFFF}}, {0x0, 0x80}, ""},
        {"a record running into an unmarked page", {{0x21F8, sixteen}}, 256, {{0x2000, 0x3FFFF}, {0x40000, 0x7FFFF}},
         {0x2100, 0x2200}, ""},
        {"units of two areas, ascending", {{0x3FF00, sixteen}, {0x40000, sixteen}}, 256,
         {{0x2000, 0x3FFFF}, {0x40000, 0x7FFFF}}, {0x3FF00, 0x40000}, ""},
        {"data below the first area", {{0x100, sixteen}, {0x2000, sixteen}}, 256, {{0x2000, 0x7FFFF}}, {0x2000},
         "the file has data at 0x00000100-0x0000010F, outside every user area of the chip "
         "(0x00002000-0x0007FFFF); nothing was erased"},
        {"data in the gap between two areas", {{0x10000, sixteen}, {0x10100, sixteen}}, 256,
         {{0x0, 0xFFFF}, {0x20000, 0x7FFFF}}, {},
         "the file has data at 0x00010000-0x0001010F, outside every user area of the chip "
         "(0x00000000-0x0000FFFF, 0x00020000-0x0007FFFF); nothing was erased"},
        {"an area not made of whole units", {{0x2000, sixteen}}, 256, {{0x2080, 0x7FFFF}}, {},
         "the chip's user area 0x00002080-0x0007FFFF is not a whole number of its 256-byte units"},
        {"units above 512 KiB in a 1 MB area", {{0x7FFF8, sixteen}, {0xFFFF0, sixteen}}, 128, {{0x0, 0xFFFFF}},
         {0x7FF00, 0x7FF80, 0x80000, 0xFFF00, 0xFFF80}, ""},
        {"data above the chip's 512 KiB", {{0x100, sixteen}, {0x80000, sixteen}, {0xC0000, sixteen}}, 128,
         {{0x0, 0x7FFFF}}, {},
         "the file has data at 0x00080000-0x0008000F, 0x000C0000-0x000C000F, outside every user area of the chip "
         "(0x00000000-0x0007FFFF); nothing was erased"},
        {"only 0xFF outside an area is no data", {{0x0, std::vector<uint8_t>(16, 0xFF)}}, 256, {{0x2000, 0x7FFFF}},
         {}, ""},
    };
    for (const auto& c : cases) {
        ChipDescription chip;
        chip.unit = c.unit;
        chip.userAreas = c.areas;
        const UnitPlan plan = PlanUnits(*Image(c.records), chip);
        EXPECT_EQ(plan.why, c.why) << c.what;
        if (c.why.empty()) {
            EXPECT_EQ(plan.units, c.units) << c.what;
        }
    }
}

TEST(ChipFamilyTest, UserAreaSumCountsTheFileOverEveryAreaAndErasedBytesElsewhere) {
    const auto image = Image({{0x2000, {0x01, 0x02}}, {0x100, {0x00}}});
    ChipDescription chip;
    chip.userAreas = {{0x2000, 0x20FF}, {0x7FF00, 0x800FF}};  // the second runs past the image
    // 0x100 lies in no area; 0x2000 and 0x2001 replace two 0xFF bytes.
    EXPECT_EQ(UserAreaSum(*image, chip), 0xFFu * (0x100 + 0x200) - 2 * 0xFF + 0x01 + 0x02);
    // Above 512 KiB, the file's own bytes count too.
    const auto wide = Image({{0x80010, {0x01}}, {0xFFFFF, {0x02}}});
    chip.userAreas = {{0x80000, 0xFFFFF}};
    EXPECT_EQ(UserAreaSum(*wide, chip), 0xFFu * 0x80000 - 2 * 0xFF + 0x01 + 0x02);
}

}  // namespace
}  // namespace zantor::inquiry
