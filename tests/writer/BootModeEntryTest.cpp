#include "BitRateHandshake.h"
#include "BootProgram.h"
#include "classic/ClassicFamily.h"
#include "monitor/MonitorFamily.h"
#include "PortOnPty.h"
#include "RecordingReporter.h"
#include "ScriptedChip.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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
        std::string why;  // empty: the handshake succeeds
    } cases[] = {
        {"answer to the third burst", {{kBurst, {}}, {kBurst, {}}, {kBurst, {0x00}}, {{0x55}, {0xAA}}}, 256, 0xAA, ""},
        {"inquiry family", {{kShortBurst, {0x00}}, {{0x55}, {0xE6}}}, 30, 0xE6, ""},
        {"inquiry chip answering like a classic one", {{kShortBurst, {0x00}}, {{0x55}, {0xAA}}}, 30, 0xE6,
         "the chip answered 0x55 with 0xAA where 0xE6 was due: is the chosen device the one on the board?"},
        {"0xFF ends it at once", {{kBurst, {0xFF}}}, 256, 0xAA,
         "the chip answered burst 1 of 0x00 at 19200 bit/s with 0xFF where 0x00 was due"},
        {"two zero bytes", {{kBurst, {0x00, 0x00}}, {{0x55}, {0xAA}}}, 256, 0xAA,
         "the chip answered 0x55 with 0x00 where 0xAA was due: is the chosen device the one on the board?"},
        {"no answer to 0x55", {{kShortBurst, {}}, {kShortBurst, {0x00}}, {{0x55}, {}}}, 30, 0xE6,
         "the chip answered burst 2 of 0x00 at 19200 bit/s, but not 0x55 within the time-out"},
    };
    for (const auto& c : cases) {
        ScriptedChip chip(pty, c.script);
        const HandshakeResult result = BitRateHandshake(port, c.burst, c.confirm);
        EXPECT_EQ(result.Done(), c.why.empty()) << c.what;
        EXPECT_EQ(Explain(result), c.why) << c.what;
        EXPECT_EQ(chip.Mismatch(), "") << c.what;
        EXPECT_TRUE(pty.Receive(1, 30ms).empty()) << c.what << ": sent more than the script";
        std::string leftover;
        port.ReadAvailable(16, leftover);
    }
}

TEST_F(BootEntryTest, HandshakeFailsOnTheSixthBurstWhateverItsAnswer) {
    for (const bool sixthAnswered : {false, true}) {
        std::vector<ChipStep> script(5, ChipStep{kShortBurst, {}});
        script.push_back({kShortBurst, sixthAnswered ? std::vector<uint8_t>{0x00} : std::vector<uint8_t>{}});
        ScriptedChip chip(pty, script);
        const HandshakeResult result = BitRateHandshake(port, 30, 0xE6);
        EXPECT_FALSE(result.Done());
        EXPECT_EQ(Explain(result),
                  sixthAnswered ? "the chip answered only burst 6 of 0x00 at 19200 bit/s, after the 5 that count went "
                                  "unanswered: is the board in boot mode (mode pins, FWE) and freshly reset?"
                                : "no answer to 6 bursts of 0x00 at 19200 bit/s: is the board in boot mode (mode pins, "
                                  "FWE) and freshly reset, and are TX and RX crossed?");
        EXPECT_EQ(chip.Mismatch(), "");
        EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << "0x55 or a seventh burst went out";
        std::string leftover;
        port.ReadAvailable(16, leftover);
    }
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

TEST(BootProgramFile, IsReadWholeAndPaddedOrCutTo2048Bytes) {
    const std::string folder = ::testing::TempDir() + "boot-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const struct {
        const char* what;
        std::optional<std::size_t> size;  // nullopt: no file
        bool ok;
        const char* reason;
        std::string note;  // after the file's path
    } cases[] = {
        {"short file padded", 100, true, "", ": the boot program file has 100 bytes, not 2048: padded with 0x00 to 2048"},
        {"one byte short", 2047, true, "", ": the boot program file has 2047 bytes, not 2048: padded with 0x00 to 2048"},
        {"long file cut", 3000, true, "", ": the boot program file has 3000 bytes, not 2048: cut to its first 2048"},
        {"one byte long", 2049, true, "", ": the boot program file has 2049 bytes, not 2048: cut to its first 2048"},
        {"exactly 2048", 2048, true, "", ""},
        {"empty file", 0, false, "empty", ""},
        {"no file", std::nullopt, false, "cannot be opened", ""},
    };
    for (const auto& c : cases) {
        const std::string path = folder + "boot.bin";
        std::filesystem::remove(path);
        std::vector<uint8_t> file(c.size.value_or(0));
        for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i % 251 + 1);
        if (c.size) std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        std::vector<uint8_t> program;
        std::string error;
        std::string note = "stale";
        EXPECT_EQ(ReadBootProgram(path, program, error, note), c.ok) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(note, c.note.empty() ? "" : path + c.note) << c.what;
        if (!c.ok) continue;
        std::vector<uint8_t> sent(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 2048));
        sent.resize(2048, 0x00);
        EXPECT_EQ(program, sent) << c.what;
    }
    // A folder opens but cannot be read.
    std::vector<uint8_t> program;
    std::string error;
    std::string note;
    EXPECT_FALSE(ReadBootProgram(folder, program, error, note));
    EXPECT_NE(error.find("read failed"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

TEST_F(BootEntryTest, ClassicTransferSendsTheProgramAndReopensAtTheNewRate) {
    std::vector<uint8_t> program(2048);
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i % 251 + 1);
    ScriptedChip chip(pty, ClassicTransfer(program, 0xAA));
    RecordingReporter progress;
    const StageResult result = EnterClassicBootMode(port, *FindWritableDevice("H8/3052F"), program, progress);
    EXPECT_TRUE(result.ok) << result.Text();
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_EQ(progress.shown, (std::vector<std::string>{"Writing program loading....."}));
    EXPECT_EQ(progress.maxima, (std::vector<int32_t>{127}));
    EXPECT_EQ(progress.steps, 128);
    EXPECT_EQ(port.Rate(), 115200);
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(cfgetospeed(&tio), B115200);
}

TEST_F(BootEntryTest, AFailedReopenAtTheNewRateEndsTheStageWithTheReason) {
    // A rate no line can take makes the reopen fail for certain (a
    // pseudo-terminal takes any rate above 0).
    DeviceRow device = *FindWritableDevice("H8/3052F");
    device.rateMultiplier = 0;
    const std::vector<uint8_t> program(2048, 0x11);
    ScriptedChip chip(pty, ClassicTransfer(program, 0xAA));
    const StageResult result = EnterClassicBootMode(port, device, program, reporter);
    EXPECT_EQ(result.Text(), "Serial port error!");
    ASSERT_EQ(reporter.diagnostics.size(), 1u);
    EXPECT_NE(reporter.diagnostics[0].find("at 0 bit/s"), std::string::npos) << reporter.diagnostics[0];
    EXPECT_NE(reporter.diagnostics[0].find("unsupported"), std::string::npos) << reporter.diagnostics[0];
}

TEST_F(BootEntryTest, ClassicWrongAcceptByteKeepsTheOpeningRate) {
    ScriptedChip chip(pty, ClassicTransfer(std::vector<uint8_t>(2048, 0), 0x55));
    const StageResult result = EnterClassicBootMode(port, *FindWritableDevice("SH/7045F"), std::vector<uint8_t>(2048, 0), reporter);
    EXPECT_EQ(result.Text(), "Writing program transfer error!");
    EXPECT_EQ(port.Rate(), 19200);
}

TEST_F(BootEntryTest, ClassicChipFallingSilentMidTransferStopsTheBlocks) {
    auto script = ClassicTransfer(std::vector<uint8_t>(2048, 0), 0xAA);
    script.resize(10);
    script.back().reply.clear();
    ScriptedChip chip(pty, script);
    EXPECT_EQ(EnterClassicBootMode(port, *FindWritableDevice("H8/3068F"), std::vector<uint8_t>(2048, 0), reporter).Text(),
              "Writing program transfer error!");
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_TRUE(pty.Receive(1, 50ms).empty()) << "blocks went on after the silence";
}

// Count byte, then `answers` erase answers, the last of them 'S' if `done`.
std::vector<uint8_t> Runaway(uint8_t count, int answers, bool done) {
    std::vector<uint8_t> bytes{count};
    bytes.insert(bytes.end(), static_cast<std::size_t>(answers), '.');
    if (done) bytes.back() = 'S';
    return bytes;
}

TEST_F(BootEntryTest, MonitorErase) {
    const struct {
        const char* what;
        std::vector<ChipStep> script;
        const char* failure;  // nullptr: success
        int32_t maximum;
        int steps;
        std::string why = "";  // the diagnostic of a failure
    } cases[] = {
        {"count 12, nine bytes and S", {{{'1'}, {'1'}}, {{'E'}, {12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 'S'}}}, nullptr, 10, 10},
        {"count 0", {{{'1'}, {'1'}}, {{'E'}, {0, '.', 'S'}}}, nullptr, 0, 2},
        {"count 1", {{{'1'}, {'1'}}, {{'E'}, {1, 'S'}}}, nullptr, 0, 1},
        {"wrong check answer", {{{'1'}, {'2'}}}, "Serial port error!", -1, 0,
         "the monitor answered \"1\" at 19200 bit/s with 0x32 where \"1\" was due: does it run at that rate?"},
        {"no check answer", {{{'1'}, {}}}, "Serial port error!", -1, 0,
         "no answer to \"1\" at 19200 bit/s: is the board's monitor running, and are TX and RX crossed?"},
        {"no count byte", {{{'1'}, {'1'}}, {{'E'}, {}}}, "Flush erase error!", -1, 0,
         "no answer to \"E\" (the erase) within the time-out"},
        {"silent mid-erase", {{{'1'}, {'1'}}, {{'E'}, {12, '.', '.'}}}, "Flush erase error!", 10, 2,
         "the monitor fell silent after 2 erase answers without \"S\" (announced 10)"},
        // Count 12 allows 2 * 12 + 16 = 40 answers; the 41st without "S" ends it.
        {"runaway", {{{'1'}, {'1'}}, {{'E'}, Runaway(12, 41, false)}}, "Flush erase error!", 10, 41,
         "the monitor sent 41 erase answers without \"S\" after announcing 10"},
        {"'S' as the last byte allowed", {{{'1'}, {'1'}}, {{'E'}, Runaway(12, 40, true)}}, nullptr, 10, 40},
        {"runaway at count 0", {{{'1'}, {'1'}}, {{'E'}, Runaway(0, 17, false)}}, "Flush erase error!", 0, 17,
         "the monitor sent 17 erase answers without \"S\" after announcing 0"},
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
        EXPECT_EQ(progress.diagnostics, c.why.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.why})
            << c.what;
    }
}

}  // namespace
}  // namespace zantor
