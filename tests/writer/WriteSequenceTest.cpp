// The write sequence as a whole, against a chip played on a pseudo-terminal:
// what it refuses before the port is opened, and what it says when the line
// goes away.
#include "PtyPair.h"
#include "RecordingReporter.h"
#include "ScriptedChip.h"
#include "SilentAccepter.h"
#include "WriteSequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChipStep;
using test::PtyPair;
using test::RecordingReporter;
using test::ScriptedChip;

const char* const kGoodFile = "S00600004844521B\nS1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
const char* const kLineLost = "the serial line went away (adapter unplugged?)";

class WriteSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        folder = fs::path(::testing::TempDir()) /
                 ("sequence-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(getpid()));
        fs::create_directories(folder);
        port.SetReadTimeout(300ms);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // What the status line shows: the stages, then the job's result.
    std::vector<std::string> Run(const std::string& device, const JobFiles& files) {
        const JobResult result = RunWriteSequence(*FindDevice(device), files, pty.SlavePath(), port, reporter);
        std::vector<std::string> shown = reporter.shown;
        shown.push_back(result.Text());
        return shown;
    }

    // The good file, loaded as a front end hands it to the job.
    WriteData& LoadedGoodFile() {
        data = std::make_unique<WriteData>();
        const auto refused = LoadWriteData(*FindDevice("SH/7706A"), {File("good.mot", kGoodFile), ""}, reporter, *data);
        EXPECT_FALSE(refused);
        return *data;
    }

    PtyPair pty;
    SerialPort port;
    RecordingReporter reporter;
    fs::path folder;
    std::unique_ptr<WriteData> data;
};

TEST_F(WriteSequenceTest, AJobThatCannotSucceedNeverOpensThePort) {
    const std::string good = File("good.mot", kGoodFile);
    const std::string boot = File("boot.bin", std::string(2048, '\x5A'));
    const struct {
        const char* what;
        const char* device;
        std::string srec;
        std::string bootProgram;
        std::vector<std::string> shown;
        std::string diagnostic;
    } cases[] = {
        {"a line that is no record, classic", "H8/3052F", File("bad.mot", "S00600004844521B\nhello\n"), boot,
         {"Ignore file format!"}, "bad.mot:2: line does not begin"},
        {"a bad checksum, inquiry", "H8/3069F 25MHz", File("sum.mot", "S1130000000102030405060708090A0B0C0D0E0F75\n"),
         "", {"Ignore file format!"}, "sum.mot:1: checksum"},
        {"a missing file, monitor", "SH/7706A", (folder / "missing.mot").string(), "", {"File open error!"},
         "missing.mot: cannot be opened"},
        {"an empty file", "H8/3069F 20MHz", File("empty.mot", ""), "", {"Ignore file format!"}, "no S1, S2 or S3"},
        {"header and end only", "SH/7706A", File("nodata.mot", "S00600004844521B\nS9030000FC\n"), "",
         {"Ignore file format!"}, "no S1, S2 or S3"},
        {"header and end with lone CRs", "H8/3068F", File("cr.mot", "S00600004844521B\rS9030000FC\r"), boot,
         {"Ignore file format!"}, "no S1, S2 or S3"},
        {"an empty boot program", "SH/7045F", good, File("empty.bin", ""), {"Flush writing file is not found!"},
         "empty.bin: the boot program file is empty"},
        {"a boot program that cannot be read", "SH/7145F", good, folder.string(),
         {"Flush writing file is not found!"}, "read failed"},
        {"a name without a write sequence", "H8/3048F", good, boot,
         {"Serial port checking.....", "Ignore CPU Type!"}, ""},
    };
    for (const auto& c : cases) {
        reporter = {};
        EXPECT_EQ(Run(c.device, {c.srec, c.bootProgram}), c.shown) << c.what;
        EXPECT_TRUE(port.Name().empty()) << c.what << ": the port was opened";
        std::string said;
        for (const auto& d : reporter.diagnostics) said += d + "\n";
        EXPECT_NE(said.find(c.diagnostic), std::string::npos) << c.what << ": " << said;
        EXPECT_TRUE(pty.Receive(1, 20ms).empty()) << c.what << ": the chip heard a byte";
    }
}

TEST_F(WriteSequenceTest, APortThatDoesNotOpenEndsWithTheReason) {
    const JobResult result = RunWriteSequence(*FindDevice("SH/7706A"), {File("good.mot", kGoodFile), ""},
                                              (folder / "no-such-tty").string(), port, reporter);
    EXPECT_EQ(reporter.shown, (std::vector<std::string>{"Serial port checking....."}));
    EXPECT_EQ(result.Text(), "Serial port error!");
    ASSERT_EQ(reporter.diagnostics.size(), 1u);
    EXPECT_NE(reporter.diagnostics[0].find("cannot open port: "), std::string::npos) << reporter.diagnostics[0];
    EXPECT_NE(reporter.diagnostics[0].find("No such file"), std::string::npos) << reporter.diagnostics[0];
}

// The chip answers the check, takes the erase command, then the adapter is
// pulled (or the job is aborted) while the job waits for the count byte.
TEST_F(WriteSequenceTest, ALineThatGoesAwayIsNamedAndAnAbortIsNot) {
    for (const bool unplug : {true, false}) {
        PtyPair line;
        SerialPort jobPort;
        jobPort.SetReadTimeout(5s);
        RecordingReporter seen;
        ScriptedChip chip(line, {{{'1'}, {'1'}}, {{'E'}, {}}});
        const std::string file = File("good.mot", kGoodFile);
        JobResult result;
        std::thread job([&] { result = RunWriteSequence(*FindDevice("SH/7706A"), {file, ""}, line.SlavePath(), jobPort, seen); });
        EXPECT_EQ(chip.Mismatch(), "");
        if (unplug)
            line.CloseMaster();
        else
            jobPort.Abort();
        job.join();
        EXPECT_EQ(result.Text(), "Flush erase error!") << unplug;
        const bool named = std::find(seen.diagnostics.begin(), seen.diagnostics.end(), kLineLost) != seen.diagnostics.end();
        EXPECT_EQ(named, unplug) << (unplug ? "an unplugged line was not named" : "an abort was taken for an unplugged line");
        // Not also a silent monitor: the line was gone, not waited on.
        if (unplug) {
            EXPECT_EQ(seen.diagnostics, std::vector<std::string>{kLineLost});
        }
    }
}

// The system's line, passed through; the lines below change what they must.
class SystemLine : public SerialLine {
public:
    SystemLine() : line_(MakeSystemSerialLine()) {}
    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        return line_->Open(name, rate, error);
    }
    void Close() override { line_->Close(); }
    bool SetRate(int32_t rate) override { return line_->SetRate(rate); }
    long QueuedCount() override { return line_->QueuedCount(); }
    long Read(uint8_t* dst, std::size_t max) override { return line_->Read(dst, max); }
    Wait WaitReadable(std::chrono::milliseconds limit, std::size_t atLeast) override {
        return line_->WaitReadable(limit, atLeast);
    }
    bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds limit) override {
        return line_->Write(src, count, limit);
    }
    void Abort() override { line_->Abort(); }
    bool Purge() override { return line_->Purge(); }

protected:
    std::unique_ptr<SerialLine> line_;
};

// Reporting an adapter behind it with this latency timer, and unplugged as
// soon as it is open.
class AdapterLine final : public SystemLine {
public:
    AdapterLine(int timerMs, PtyPair& pty) : timerMs_(timerMs), pty_(pty) {}
    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        const bool opened = line_->Open(name, rate, error);
        pty_.CloseMaster();
        return opened;
    }
    LineLatency Latency() const override {
        return {LineLatency::Request::Refused, timerMs_, "/sys/class/tty/ttyUSB0/device/latency_timer",
                "the udev rule"};
    }

private:
    int timerMs_;
    PtyPair& pty_;
};

// Said once, before the first byte, with what it costs this job: an
// H8/3069F takes 13 answers around its pages and 2 per page.
TEST_F(WriteSequenceTest, AnAdapterThatHoldsAnswersBackIsNamedWithItsCost) {
    const struct {
        int timerMs;
        const char* note;  // nullptr: nothing to say
    } cases[] = {
        {16,
         "the USB adapter on PORT holds back the end of each answer for 16 ms (its latency timer, "
         "/sys/class/tty/ttyUSB0/device/latency_timer; the driver refused low latency): about 15 "
         "answers x 16 ms = 0.2 s more for this job. To make it 1 ms for good: the udev rule"},
        {1, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases) {
        PtyPair line;
        SerialPort jobPort(std::make_unique<AdapterLine>(c.timerMs, line));
        jobPort.SetReadTimeout(300ms);
        RecordingReporter seen;
        const std::string file = File("good.mot", kGoodFile);
        RunWriteSequence(*FindDevice("H8/3069F 25MHz"), {file, ""}, line.SlavePath(), jobPort, seen);
        std::string expected = c.note ? c.note : "";
        if (const auto at = expected.find("PORT"); at != std::string::npos) expected.replace(at, 4, line.SlavePath());
        const auto noted = std::find_if(seen.diagnostics.begin(), seen.diagnostics.end(),
                                        [](const std::string& d) { return d.starts_with("the USB adapter"); });
        EXPECT_EQ(noted == seen.diagnostics.end() ? "" : *noted, expected) << c.timerMs;
        EXPECT_EQ(std::count_if(seen.diagnostics.begin(), seen.diagnostics.end(),
                                [](const std::string& d) { return d.starts_with("the USB adapter"); }),
                  c.note ? 1 : 0);
    }
}

// The system's line on a pseudo-terminal as a board's adapter would be: the
// board may chatter as the port opens, and DTR and RTS are there, each change
// recorded and, from the `failFrom`-th on, refused (an adapter pulled).
class BoardLine final : public SystemLine {
public:
    BoardLine(PtyPair& pty, std::vector<uint8_t> chatter, std::vector<std::string>& changes,
              std::size_t failFrom = SIZE_MAX)
        : pty_(pty), chatter_(std::move(chatter)), changes_(changes), failFrom_(failFrom) {}
    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        if (!line_->Open(name, rate, error)) return false;
        pty_.Send(chatter_);
        // Queued on our side before the job goes on, as bytes already in are.
        for (int i = 0; i < 200 && line_->QueuedCount() < static_cast<long>(chatter_.size()); ++i)
            std::this_thread::sleep_for(5ms);
        return true;
    }
    bool HasModemLines(std::string&) override { return true; }
    bool SetModemLine(ModemLine line, bool asserted, std::string& error) override {
        changes_.push_back(std::string(line == ModemLine::Dtr ? "D" : "R") + (asserted ? "1" : "0"));
        if (changes_.size() < failFrom_) return true;
        error = "the adapter is gone";
        return false;
    }

private:
    PtyPair& pty_;
    std::vector<uint8_t> chatter_;
    std::vector<std::string>& changes_;
    std::size_t failFrom_;
};

// A monitor that takes the good file's one page: check, erase, page 0.
std::vector<ChipStep> MonitorTakingOnePage() {
    // Page number 0 (two bytes), then the page: bytes 0 to 15, the rest erased.
    std::vector<uint8_t> frame(2 + 256, 0xFF);
    frame[0] = frame[1] = 0;
    for (int i = 0; i < 16; ++i) frame[2 + i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> echo(frame.begin() + 2, frame.end());
    echo.push_back(0x53);
    return {{{'1'}, {'1'}}, {{'E'}, {0x02, 0x53}}, {frame, echo}};
}

ModemSequences Sequences(const char* before, const char* after) {
    ModemSequences lines;
    std::string error;
    if (*before) lines.before = *ParseModemSequence(before, error);
    if (*after) lines.after = *ParseModemSequence(after, error);
    return lines;
}

// A server's banner, or a board that prints while it is reset, is no answer
// of the chip's: what came before the job spoke is dropped.
TEST_F(WriteSequenceTest, BytesThatCameBeforeTheFirstByteAreNotTakenForTheChip) {
    std::vector<std::string> changes;
    SerialPort board(std::make_unique<BoardLine>(pty, std::vector<uint8_t>{'W', 'e', 'l', 'c', 'o', 'm', 'e', 0}, changes));
    board.SetReadTimeout(2s);
    ScriptedChip chip(pty, MonitorTakingOnePage());
    const JobResult result =
        WriteToChip(*FindDevice("SH/7706A"), LoadedGoodFile(), pty.SlavePath(), board, reporter, VerifyMode::None,
                    Sequences("D1|D0", ""));
    EXPECT_EQ(chip.Mismatch(), "");
    EXPECT_EQ(result.Text(), "Write data successed.") << ::testing::PrintToString(reporter.diagnostics);
}

// The --after sequence runs however the write ended, unless the job was
// stopped; one that fails makes a written board a failure all the same.
TEST_F(WriteSequenceTest, TheAfterSequenceRunsAfterAnyEndAndItsFailureCounts) {
    const struct {
        const char* what;
        const char* before;
        std::size_t failFrom;  // the first change the adapter refuses
        bool chipAnswers;
        std::vector<std::string> changes;
        const char* text;
        bool afterFailed;
    } cases[] = {
        {"all went well", "D1|D0", SIZE_MAX, true, {"D1", "D0", "D1", "R0", "D0"}, "Write data successed.", false},
        {"the write failed", "D1|D0", SIZE_MAX, false, {"D1", "D0", "D1", "R0", "D0"}, "Serial port error!", false},
        {"the before sequence failed", "D1|D0", 2, true, {"D1", "D0", "D1"}, "Serial port error!", true},
        {"the after sequence failed", "", 2, true, {"D1", "R0"}, "Write data successed.", true},
    };
    for (const auto& c : cases) {
        PtyPair line;
        std::vector<std::string> changes;
        SerialPort board(std::make_unique<BoardLine>(line, std::vector<uint8_t>{}, changes, c.failFrom));
        board.SetReadTimeout(300ms);
        RecordingReporter seen;
        std::vector<ChipStep> script = MonitorTakingOnePage();
        if (!c.chipAnswers) script = {{{'1'}, {}}};
        ScriptedChip chip(line, script);
        const JobResult result = WriteToChip(*FindDevice("SH/7706A"), LoadedGoodFile(), line.SlavePath(), board,
                                             seen, VerifyMode::None, Sequences(c.before, "run"));
        chip.Join();
        EXPECT_EQ(changes, c.changes) << c.what;
        EXPECT_EQ(result.Text(), c.text) << c.what;
        EXPECT_EQ(result.afterSequenceFailed, c.afterFailed) << c.what;
        EXPECT_EQ(result.Succeeded(), !c.afterFailed && result.Written()) << c.what;
    }
}

TEST_F(WriteSequenceTest, AHoldingRecipeOnANetworkPortTouchesNothing) {
    test::SilentAccepter server;
    ASSERT_NE(server.Port(), 0);
    SerialPort network;
    const JobResult result =
        WriteToChip(*FindDevice("H8/3069F 25MHz"), LoadedGoodFile(),
                    "rfc2217://127.0.0.1:" + std::to_string(server.Port()), network, reporter, VerifyMode::None,
                    Sequences("reset-into-boot", "hold"));
    EXPECT_EQ(result.Text(), "Serial port error!");
    ASSERT_FALSE(reporter.diagnostics.empty());
    EXPECT_NE(reporter.diagnostics[0].find("as long as the connection"), std::string::npos) << reporter.diagnostics[0];
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.Accepted(), 0) << "the port was opened";
}

}  // namespace
}  // namespace zantor
