// sha256sum, a digest no one here wrote, as the oracle of ours: the lengths
// around the padding's edges (55, 56, 63, 64 bytes) are where a digest goes wrong.
#include "Sha256.h"

#include "ChildProcess.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace zantor {
namespace {

using namespace std::chrono_literals;

TEST(Sha256, AgreesWithSha256sum) {
    const std::string folder = test::MakeTempFolder("zantor-sha");
    std::mt19937 random(3);
    for (const std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u, 200000u}) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        const std::string path = folder + "file";
        std::ofstream(path, std::ios::binary) << bytes;
        test::ChildProcess sum({"/usr/bin/sha256sum", path}, folder + "sum.out");
        ASSERT_EQ(sum.Wait(10s), 0);
        EXPECT_EQ(FileSha256(path), test::ReadWholeFile(folder + "sum.out").substr(0, 64)) << size << " bytes";
    }
    EXPECT_EQ(FileSha256(folder + "missing"), "");
}

}  // namespace
}  // namespace zantor
