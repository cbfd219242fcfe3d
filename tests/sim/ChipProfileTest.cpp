// A chip profile: the shipped ones read, and the simulated flash as large as
// the last user area, never larger than the 16 MiB a profile may name.
#include "ChipProfile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace zantor::sim {
namespace {

std::string Profile(const char* name) {
    std::string path = ZANTOR_SOURCE_DIR;
    path.append("/sim/profiles/").append(name).append(".profile");
    return path;
}

TEST(ChipProfileTest, FlashReachesTheLastUserArea) {
    const struct {
        const char* profile;
        uint32_t flash;
    } cases[] = {{"h8s2378", 0x80000}, {"h8s2426", 0x80000}, {"sh7125", 0x80000}, {"sh7058", 0x100000}};
    for (const auto& c : cases) {
        std::string why;
        const auto profile = ReadChipProfile(Profile(c.profile), why);
        ASSERT_TRUE(profile) << c.profile << ": " << why;
        EXPECT_EQ(FlashSize(*profile, 0x80000), c.flash) << c.profile;
    }
}

TEST(ChipProfileTest, AUserAreaPast16MiBOrBackwardsIsRefused) {
    const std::string head = "device 7058 HD64F7058\nclock 4 in 10 40\n";
    const struct {
        const char* what;
        std::string area;
        bool taken;
    } cases[] = {
        {"the last byte of 16 MiB", "user-area 0x0 0xFFFFFF\n", true},
        {"one past 16 MiB", "user-area 0x0 0x1000000\n", false},
        {"last before first", "user-area 0x2000 0x1FFF\n", false},
    };
    const std::string path = ::testing::TempDir() + "chip-" + std::to_string(getpid()) + ".profile";
    for (const auto& c : cases) {
        std::ofstream(path) << head << c.area;
        std::string why;
        const auto profile = ReadChipProfile(path, why);
        EXPECT_EQ(profile != nullptr, c.taken) << c.what << ": " << why;
        if (!c.taken) {
            EXPECT_NE(why.find("at most 0xFFFFFF"), std::string::npos) << c.what << ": " << why;
        }
    }
    std::remove(path.c_str());
}

}  // namespace
}  // namespace zantor::sim
