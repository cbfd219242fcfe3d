// The write sequence as a whole, against a chip played on a pseudo-terminal:
// what it refuses before the port is opened, and what it says when the line
// goes away.
#include "PtyPair.h"
#include "RecordingReporter.h"
#include "ScriptedChip.h"
#include "WriteSequence.h"

#include <gtest/gtest.h>

#include <filesystem>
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

    PtyPair pty;
    SerialPort port;
    RecordingReporter reporter;
    fs::path folder;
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

// The system's line, reporting an adapter behind it with this latency
// timer, and unplugged as soon as it is open.
class AdapterLine final : public SerialLine {
public:
    AdapterLine(int timerMs, PtyPair& pty) : line_(MakeSystemSerialLine()), timerMs_(timerMs), pty_(pty) {}
    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        const bool opened = line_->Open(name, rate, error);
        pty_.CloseMaster();
        return opened;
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
    LineLatency Latency() const override {
        return {LineLatency::Request::Refused, timerMs_, "/sys/class/tty/ttyUSB0/device/latency_timer",
                "the udev rule"};
    }

private:
    std::unique_ptr<SerialLine> line_;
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

}  // namespace
}  // namespace zantor
