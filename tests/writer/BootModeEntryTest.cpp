#include "BootModeEntry.h"
#include "PortOnPty.h"
#include "RecordingReporter.h"
#include "ScriptedChip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::ChipStep;
using test::PtyPair;
using test::RecordingReporter;
using test::ScriptedChip;

const std::vector<uint8_t> kBurst(256, 0x00);
const std::vector<uint8_t> kShortBurst(30, 0x00);

class BootEntryTest : public test::PortOnPty {
protected:
    RecordingReporter reporter;
};

TEST_F(BootEntryTest, Handshake) {
    const struct {
        const char* what;
        std::vector<ChipStep> script;
        uint32_t burst;
        uint8_t confirm;
        bool ok;
    } cases[] = {
        {"answer to the third burst", {{kBurst, {}}, {kBurst, {}}, {kBurst, {0x00}}, {{0x55}, {0xAA}}}, 256, 0xAA, true},
        {"inquiry family", {{kShortBurst, {0x00}}, {{0x55}, {0xE6}}}, 30, 0xE6, true},
        {"inquiry chip answering like a classic one", {{kShortBurst, {0x00}}, {{0x55}, {0xAA}}}, 30, 0xE6, false},
        {"0xFF ends it at once", {{kBurst, {0xFF}}}, 256, 0xAA, false},
        {"two zero bytes", {{kBurst, {0x00, 0x00}}, {{0x55}, {0xAA}}}, 256, 0xAA, false},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, c.script);
        EXPECT_EQ(BitRateHandshake(port, c.burst, c.confirm), c.ok) << c.what;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
        EXPECT_TRUE(pty.Receive(1, 30ms).empty()) << c.what << ": sent more than the script";
        std::string leftover;
        port.ReadAvailable(16, leftover);
    }
}

TEST_F(BootEntryTest, HandshakeFailsOnTheSixthBurstWhateverItsAnswer) {
    std::vector<ChipStep> script(5, ChipStep{kShortBurst, {}});
    script.push_back({kShortBurst, {0x00}});
    ScriptedChip chip(pty, script);
    EXPECT_FALSE(BitRateHandshake(port, 30, 0xE6));
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << "0x55 or a seventh burst went out";
}

std::vector<ChipStep> ClassicTransfer(const std::vector<uint8_t>& program, uint8_t accept) {
    std::vector<ChipStep> script{{kBurst, {0x00}}, {{0x55}, {0xAA}}, {{0x08}, {0x08}}, {{0x00}, {0x00}}};
    for (std::size_t block = 0; block < 128; ++block) {
        std::vector<uint8_t> bytes(program.begin() + block * 16, program.begin() + block * 16 + 16);
        script.push_back({bytes, bytes});
    }
    script.back().reply.push_back(accept);
    return script;
}

TEST_F(BootEntryTest, ClassicBootProgramIsPaddedOrCutTo2048Bytes) {
    const DeviceRow& device = *FindProfile("H8/3052F");
    for (std::size_t size : {std::size_t{100}, std::size_t{3000}}) {
        std::vector<uint8_t> file(size);
        for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i % 251 + 1);
        const std::string path = ::testing::TempDir() + "boot-" + std::to_string(getpid()) + ".bin";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), size);
        std::vector<uint8_t> sent(file.begin(), file.begin() + std::min<std::size_t>(size, 2048));
        sent.resize(2048, 0x00);

        ScriptedChip chip(pty, ClassicTransfer(sent, 0xAA));
        RecordingReporter progress;
        const StageResult result = EnterClassicBootMode(port, device, path, progress);
        EXPECT_TRUE(result.ok) << size << ": " << result.Text();
        EXPECT_EQ(chip.Mismatch(), "") << size;
        EXPECT_EQ(progress.shown, (std::vector<std::string>{"Writing program loading....."}));
        EXPECT_EQ(progress.maxima, (std::vector<int32_t>{127}));
        EXPECT_EQ(progress.steps, 128);
        EXPECT_EQ(port.GetBaudRate(), 115200);
        const termios tio = pty.SlaveSettings();
        EXPECT_EQ(cfgetospeed(&tio), B115200);
        port.Close();
        ASSERT_TRUE(port.Open(pty.SlavePath(), 19200));
    }
}

TEST_F(BootEntryTest, ClassicWrongAcceptByteKeepsTheOpeningRate) {
    ScriptedChip chip(pty, ClassicTransfer(std::vector<uint8_t>(2048, 0), 0x55));
    const StageResult result = EnterClassicBootMode(port, *FindProfile("SH/7045F"), "", reporter);
    EXPECT_EQ(result.Text(), "Writing program transfer error!");
    EXPECT_EQ(port.GetBaudRate(), 19200);
}

TEST_F(BootEntryTest, ClassicChipFallingSilentMidTransferStopsTheBlocks) {
    auto script = ClassicTransfer(std::vector<uint8_t>(2048, 0), 0xAA);
    script.resize(10);
    script.back().reply.clear();
    ScriptedChip chip(pty, script);
    EXPECT_EQ(EnterClassicBootMode(port, *FindProfile("H8/3068F"), "", reporter).Text(),
              "Writing program transfer error!");
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << "blocks went on after the silence";
}

TEST_F(BootEntryTest, MonitorErase) {
    const struct {
        const char* what;
        std::vector<ChipStep> script;
        const char* failure;  // nullptr: success
        int32_t maximum;
        int steps;
    } cases[] = {
        {"count 12, nine bytes and S", {{{'1'}, {'1'}}, {{'E'}, {12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'S'}}}, nullptr, 10, 10},
        {"count 0", {{{'1'}, {'1'}}, {{'E'}, {0, '.', 'S'}}}, nullptr, 0, 2},
        {"count 1", {{{'1'}, {'1'}}, {{'E'}, {1, 'S'}}}, nullptr, 0, 1},
        {"wrong check answer", {{{'1'}, {'2'}}}, "Serial port error!", -1, 0},
        {"no count byte", {{{'1'}, {'1'}}, {{'E'}, {}}}, "Flush erase error!", -1, 0},
        {"silent mid-erase", {{{'1'}, {'1'}}, {{'E'}, {12, '.', '.'}}}, "Flush erase error!", 10, 2},
    };
    for (const auto& c : cases) {
        RecordingReporter progress;
        ScriptedChip chip(pty, c.script);
        const StageResult result = EnterMonitorMode(port, progress);
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
        if (c.failure) {
            EXPECT_EQ(result.Text(), c.failure) << c.what;
        } else {
            EXPECT_TRUE(result.ok) << c.what << ": " << result.Text();
            EXPECT_EQ(progress.shown.back(), "Flash erase complete") << c.what;
        }
        if (c.maximum >= 0) {
    EXPECT_EQ(progress.maxima, (std::vector<int32_t>{c.maximum})) << c.what;
        }
        EXPECT_EQ(progress.steps, c.steps) << c.what;
    }
}

}  // namespace
}  // namespace zantor
