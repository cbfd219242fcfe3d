#include "inquiry/InquiryAnswers.h"

#include <gtest/gtest.h>

namespace zantor::inquiry {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Area(uint32_t first, uint32_t last) {
    Bytes bytes;
    for (uint32_t value : {first, last})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(InquiryAnswersTest, DeviceLists) {
    const Bytes two = {2, 13, 'F', '2', '3', '7', 'H', 'D', '6', '4', 'F', '2', '3', '7', '8',
                       8, 'a', 'b', 'c', 'd', 'X', 'Y', 0, 0};
    std::string why;
    const auto devices = ParseDevices(two, why);
    ASSERT_TRUE(devices) << why;
    ASSERT_EQ(devices->size(), 2u);
    EXPECT_EQ((*devices)[0].code, "F237");
    EXPECT_EQ((*devices)[0].name, "HD64F2378");
    EXPECT_EQ((*devices)[1].code, "abcd");
    EXPECT_EQ((*devices)[1].name, "XY");  // zero padding dropped

    const struct {
        const char* what;
        Bytes data;
        const char* why;
    } refused[] = {
        {"no data", {}, "it lists no device"},
        {"zero devices", {0}, "it lists no device"},
        {"count above the entries", {2, 4, 'a', 'b', 'c', 'd'}, "it counts 2 devices but holds 1"},
        {"entry past the end", {1, 9, 'a', 'b', 'c', 'd'}, "device 1 claims 9 characters, more than the answer holds"},
        {"entry shorter than a code", {1, 3, 'a', 'b', 'c'}, "device 1 claims 3 characters, fewer than its 4-byte code"},
        {"bytes after the list", {1, 4, 'a', 'b', 'c', 'd', 7}, "it carries 1 bytes after its last device"},
    };
    for (const auto& c : refused) {
        std::string reason;
        EXPECT_FALSE(ParseDevices(c.data, reason)) << c.what;
        EXPECT_EQ(reason, c.why) << c.what;
    }
}

TEST(InquiryAnswersTest, ClockModesInBothLayouts) {
    const struct {
        const char* what;
        Bytes data;
        std::optional<Bytes> counted;
        Bytes plain;
    } cases[] = {
        {"count and two modes", {2, 0, 1}, Bytes{0, 1}, {2, 0, 1}},
        {"count of none", {0}, Bytes{}, {0}},
        {"one mode without a count", {3}, std::nullopt, {3}},
        {"two modes without a count", {0, 1}, std::nullopt, {0, 1}},
        {"one mode 1: both readings", {1, 1}, Bytes{1}, {1, 1}},
        {"empty", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const ClockModeReadings readings = ParseClockModes(c.data);
        EXPECT_EQ(readings.counted, c.counted) << c.what;
        EXPECT_EQ(readings.plain, c.plain) << c.what;
    }
}

TEST(InquiryAnswersTest, RatiosAreSignedPerClockType) {
    std::string why;
    const auto types = ParseRatios(Bytes{2, 3, 1, 2, 4, 2, 0xFE, 0xFC}, why);
    ASSERT_TRUE(types) << why;
    EXPECT_EQ(*types, (std::vector<std::vector<int8_t>>{{1, 2, 4}, {-2, -4}}));

    const struct {
        const char* what;
        Bytes data;
        const char* why;
    } refused[] = {
        {"no clock type", {0}, "it lists no clock type"},
        {"a type without ratios", {1, 0}, "clock type 1 of 1 offers no ratio"},
        {"second type missing", {2, 1, 4}, "clock type 2 of 2 lies past the end of the answer"},
        {"ratios past the end", {1, 3, 4, 2}, "clock type 1 of 1 lies past the end of the answer"},
        {"a ratio of 0", {1, 2, 4, 0}, "clock type 1 offers a ratio of 0"},
        {"trailing bytes", {1, 1, 4, 9, 9}, "it carries 2 bytes after its last clock type"},
    };
    for (const auto& c : refused) {
        std::string reason;
        EXPECT_FALSE(ParseRatios(c.data, reason)) << c.what;
        EXPECT_EQ(reason, c.why) << c.what;
    }
}

TEST(InquiryAnswersTest, FrequencyRanges) {
    std::string why;
    const auto ranges = ParseFrequencies(Bytes{2, 0x03, 0xE8, 0x09, 0xC4, 0x01, 0xF4, 0x07, 0xD0}, why);
    ASSERT_TRUE(ranges) << why;
    ASSERT_EQ(ranges->size(), 2u);
    EXPECT_EQ((*ranges)[0].minCentiMHz, 1000);
    EXPECT_EQ((*ranges)[0].maxCentiMHz, 2500);
    EXPECT_EQ((*ranges)[1].maxCentiMHz, 2000);

    const struct {
        const char* what;
        Bytes data;
        const char* why;
    } refused[] = {
        {"no clock type", {0}, "it lists no clock type"},
        {"short", {2, 0x03, 0xE8, 0x09, 0xC4}, "it counts 2 clock types (9 data bytes) but carries 5"},
        {"upside down", {1, 0x09, 0xC4, 0x03, 0xE8}, "clock type 1 runs from 2500 to 1000 (MHz x 100)"},
    };
    for (const auto& c : refused) {
        std::string reason;
        EXPECT_FALSE(ParseFrequencies(c.data, reason)) << c.what;
        EXPECT_EQ(reason, c.why) << c.what;
    }
}

TEST(InquiryAnswersTest, Areas) {
    std::string why;
    const auto areas = ParseAreas(Join({{2}, Area(0x0, 0x3FFF), Area(0x10000, 0x7FFFF)}), false, why);
    ASSERT_TRUE(areas) << why;
    EXPECT_EQ(*areas, (std::vector<AddressRange>{{0x0, 0x3FFF}, {0x10000, 0x7FFFF}}));
    EXPECT_EQ((*areas)[1].Size(), 0x70000u);
    const auto noBootArea = ParseAreas(Bytes{0}, true, why);
    ASSERT_TRUE(noBootArea) << why;
    EXPECT_TRUE(noBootArea->empty());

    const struct {
        const char* what;
        Bytes data;
        const char* why;
    } refused[] = {
        {"no area", {0}, "it lists no area"},
        {"empty answer", {}, "it lists no area"},
        {"size above the fields", Join({{1}, Area(0, 0xFF), {0}}), "it counts 1 area (9 data bytes) but carries 10"},
        {"size below the fields", Join({{2}, Area(0, 0xFF)}), "it counts 2 areas (17 data bytes) but carries 9"},
        {"overlap", Join({{2}, Area(0, 0x1FFF), Area(0x1000, 0x2FFF)}),
         "areas 0x00000000-0x00001FFF and 0x00001000-0x00002FFF overlap"},
        {"the same area twice", Join({{2}, Area(0x100, 0x1FF), Area(0x100, 0x1FF)}),
         "areas 0x00000100-0x000001FF and 0x00000100-0x000001FF overlap"},
        {"ends before it starts", Join({{1}, Area(0x2000, 0x1FFF)}),
         "an area ends before it starts: 0x00002000-0x00001FFF"},
    };
    for (const auto& c : refused) {
        std::string reason;
        EXPECT_FALSE(ParseAreas(c.data, false, reason)) << c.what;
        EXPECT_EQ(reason, c.why) << c.what;
    }
}

TEST(InquiryAnswersTest, ProgrammingUnit) {
    const struct {
        Bytes data;
        uint32_t unit;
        const char* why;
    } cases[] = {
        {{0x00, 0x80}, 128, ""},
        {{0x01, 0x00}, 256, ""},
        {{0x00, 0x00}, 0, "a unit of 0 bytes is no chip's (1 to 1024)"},
        {{0x04, 0x01}, 0, "a unit of 1025 bytes is no chip's (1 to 1024)"},
        {{0x00, 0x40}, 0, "a unit of 64 bytes; Zantor writes units of 128 or 256 bytes"},
        {{0x80}, 0, "it carries 1 data bytes where a unit takes 2"},
        {{0x00, 0x80, 0x00}, 0, "it carries 3 data bytes where a unit takes 2"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(ParseUnit(c.data, why).value_or(0), c.unit) << c.why;
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
}  // namespace zantor::inquiry
