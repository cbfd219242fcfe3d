// Whole write jobs by zantor-cli through the simulator's own RFC 2217 port:
// the network line's rate changes, in place, must be what the chip expects.
#include "ChildProcess.h"
#include "SimRun.h"
#include "TestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace zantor::simtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
    SimRun sim(GetParam(), {"--rfc2217", "0", "--wait", "30"});
    ASSERT_EQ(sim.LinePath().rfind("rfc2217://", 0), 0u) << sim.Process().Stderr();
    // The program beside stand-in boot programs, which the chip takes as any 2048 bytes.
    const fs::path cli = sim.Dir() / "zantor-cli";
    fs::copy_file(ZANTOR_CLI_PATH, cli);
    for (const char* boot : {"boot3052.bin", "boot3068.bin"}) {
        std::ofstream out(sim.Dir() / boot, std::ios::binary);
        for (int i = 0; i < 2048; ++i) out.put(static_cast<char>(i * 13));
    }
    // PatternPage holds 0xFF, CR, LF, XON and XOFF among its bytes.
    const Pages pages{{0, PatternPage(0)}, {1, PatternPage(1)}, {0x7FF, PatternPage(0x7FF)}};
    const fs::path file = sim.Dir() / "firmware.mot";
    std::ofstream(file) << SRecords(pages);

    const fs::path out = sim.Dir() / "cli.out";
    const fs::path err = sim.Dir() / "cli.err";
    test::ChildProcess job({cli.string(), "--port", sim.LinePath(), "--device", GetParam(), "--read-timeout", "1",
                            file.string()},
                           out.string(), err.string());
    EXPECT_EQ(job.Wait(60s), 0) << test::ReadWholeFile(out.string()) << test::ReadWholeFile(err.string());
    EXPECT_EQ(sim.Process().WaitExit(10s), 0) << sim.Process().Stderr();
    EXPECT_EQ(FirstDifference(sim.Image(), ExpectedImage(pages)), -1) << sim.Process().Stderr();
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
