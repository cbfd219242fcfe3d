// Whole write jobs by zantor-cli through the simulator's own RFC 2217 port:
// the network line's rate changes, in place, must be what the chip expects.
#include "CliWorkbench.h"
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace zantor::simtest {
namespace {

// S3 records of 32 bytes each.
std::string SRecords(const Pages& pages) {
    std::string text;
    char field[8];
    for (const auto& [page, data] : pages) {
        for (std::size_t at = 0; at < data.size(); at += 32) {
            const uint32_t address = page * 256 + static_cast<uint32_t>(at);
            Bytes record{37, uint8_t(address >> 24), uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
            record.insert(record.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at) + 32);
            record.push_back(static_cast<uint8_t>(~Checksum(record)));
            text += "S3";
            for (const uint8_t byte : record) {
                std::snprintf(field, sizeof field, "%02X", byte);
                text += field;
            }
            text += "\n";
        }
    }
    return text + "S70500000000FA\n";
}

class NetworkJob : public ::testing::TestWithParam<const char*> {};

TEST_P(NetworkJob, WritesThePagesByteForByte) {
    // A board in boot mode waits for its host as long as it takes; the chip's
    // usual 5 s would also count the network line's own negotiation time.
    test::CliWorkbench bench("zantor-network-job");
    test::SimChip sim = bench.StartChip({"--device", GetParam(), "--rfc2217", "0", "--wait", "30"});
    ASSERT_EQ(sim.port.rfind("rfc2217://", 0), 0u) << sim.Errors();
    // PatternPage holds 0xFF, CR, LF, XON and XOFF among its bytes.
    const Pages pages{{0, PatternPage(0)}, {1, PatternPage(1)}, {0x7FF, PatternPage(0x7FF)}};
    const std::string file = bench.Path("firmware.mot");
    std::ofstream(file) << SRecords(pages);

    const test::CliRun run =
        bench.Run({"--port", sim.port, "--device", GetParam(), "--read-timeout", "1", file}, {&sim, 1});
    EXPECT_EQ(run.exit, 0) << test::Describe(run);
    EXPECT_EQ(run.SimExit(), 0) << run.simErrors;
    EXPECT_EQ(FirstDifference(run.flash, ExpectedImage(pages)), -1) << run.simErrors;
}

INSTANTIATE_TEST_SUITE_P(Families, NetworkJob, ::testing::Values("H8/3052F", "H8/3069F 25MHz", "SH/7706A"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace zantor::simtest
