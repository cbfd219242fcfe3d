// --report: zantor-cli against zantor-sim over pseudo-terminals, each job's
// line read back by jq, a reader no one here wrote.
#include "CliWorkbench.h"
#include "IntelHexLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::Lines;
using test::ReadWholeFile;

using test::kDevice;
// A full path, so that the test can check that the program exists before it relies on it.
constexpr const char* kJq = "/usr/bin/jq";

// A device name and the simulator's options for a chip of it.
struct Board {
    // Goes to zantor-cli as -d, while the options below go to the simulator; the two have to
    // describe the same chip.
    std::string device;
    std::vector<std::string> sim;
};
const Board kH8_3069F{kDevice, {"--device", kDevice}};
// A chip that says what it is only when asked.
const Board kAsked{"auto 16MHz", {"--profile", std::string(ZANTOR_SOURCE_DIR) + "/sim/profiles/h8s2378.profile"}};

class ReportEndToEnd : public ::testing::Test {
protected:
    // `size` random bytes from 0x1000 on, as Intel HEX with linear bases.
    std::string MakeHex(const std::string& name, std::size_t size) {
        // The fixed seed gives the same bytes on every run.
        std::mt19937 random(5);
        std::string text;
        // Records hold 32 bytes each, so a size that is no multiple of 32 is rounded up: 100 would
        // give 128 bytes. The sizes used here, 256, 4096 and 0x40000, divide evenly, which the
        // byte counts checked later depend on.
        for (uint32_t address = 0x1000; address < 0x1000 + size; address += 32) {
            // A data record carries only 16 address bits, so a base record is due at the start and
            // at every 64 KB boundary. A file of 0x40000 bytes runs from 0x1000 to 0x40FFF and
            // gets five bases, 0 to 4.
            if (address % 0x10000 == 0 || address == 0x1000)
                text += test::IntelHexLine(0x04, 0, {0, static_cast<uint8_t>(address >> 16)}) + "\r\n";
            std::vector<uint8_t> data(32);
            for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
            // The cast keeps the low half of the address: 0x12340 is written as 0x2340 under base
            // 1.
            text += test::IntelHexLine(0x00, static_cast<uint16_t>(address), data) + "\r\n";
        }
        text += test::IntelHexEnd() + "\r\n";
        const std::string path = folder_ + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // One job against a simulated chip with `simOptions`; the exit status.
    int Write(const std::string& file, const std::vector<std::string>& simOptions,
              const std::vector<std::string>& extra = {}, const Board& board = kH8_3069F) {
        std::vector<std::string> simArgs = board.sim;
        simArgs.insert(simArgs.end(), simOptions.begin(), simOptions.end());
        // The simulator has to be started first, because its port name goes into the arguments of
        // zantor-cli.
        test::SimChip sim = bench.StartChip(simArgs);
        // Every job names the same report, so the lines pile up in the order of the calls and a
        // test can find a job by its index.
        std::vector<std::string> args{"-p", sim.port, "-d", board.device, "--read-timeout", "2", "--report", report_};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(file);
        return bench.Run(args, {&sim, 1}).exit;
    }

    // Every line through jq; the lines as parsed here for the field checks.
    std::vector<nlohmann::json> ReadReport(std::size_t expected) {
        // With -c jq prints each JSON value on one line, so equal line counts mean one value per
        // report line. A broken line makes jq exit with an error.
        ChildProcess jq({kJq, "-c", ".", report_}, folder_ + "jq.out", folder_ + "jq.err");
        EXPECT_EQ(jq.Wait(10s), 0) << "jq could not read every line: " << ReadWholeFile(folder_ + "jq.err");
        const std::vector<std::string> lines = Lines(ReadWholeFile(report_));
        EXPECT_EQ(Lines(ReadWholeFile(folder_ + "jq.out")).size(), lines.size());
        // A wrong count does not stop the test here, so a caller that indexes the records must
        // check the size itself.
        EXPECT_EQ(lines.size(), expected);
        std::vector<nlohmann::json> records;
        for (const std::string& line : lines) records.push_back(nlohmann::json::parse(line));
        return records;
    }

    // The tool prints 64 hex digits followed by the file name; only the digits are kept.
    std::string Sha256Sum(const std::string& path) {
        ChildProcess sum({"/usr/bin/sha256sum", path}, folder_ + "sum.out");
        EXPECT_EQ(sum.Wait(10s), 0);
        return ReadWholeFile(folder_ + "sum.out").substr(0, 64);
    }

    // The order of these members matters: the folder is taken from the workbench, and the report
    // path from the folder.
    test::CliWorkbench bench{"zantor-report"};
    const std::string folder_ = bench.Folder();
    std::string report_ = folder_ + "boards.jsonl";
};

// Runs seven jobs, one after another, and then compares the report with them by position. Adding
// or moving a job means changing the table and the fixed indexes below as well.
TEST_F(ReportEndToEnd, ALineForEveryEnding) {
    ASSERT_TRUE(fs::exists(kJq)) << "jq is missing: scripts/install-deps installs it";
    const std::string small = MakeHex("small.hex", 4096);
    const std::string large = MakeHex("large.hex", 0x40000);
    const std::string bad = folder_ + "bad.hex";
    // The first record's checksum is wrong by one: its bytes add up to 0x0E, which calls for F2,
    // not F3.
    std::ofstream(bad) << ":0400000001020304F3\n:00000001FF\n";

    EXPECT_EQ(Write(small, {}), 0) << ReadWholeFile(folder_ + "cli.err");
    EXPECT_EQ(Write(small, {}, {"--verify=sum"}), 0) << ReadWholeFile(folder_ + "cli.err");
    // The simulator fails this one command, which ends the job at the program transfer, after the
    // chip has taken its device.
    EXPECT_EQ(Write(small, {"--fail-command", "0x43"}), 1);
    EXPECT_EQ(Write(bad, {}), 1);
    EXPECT_EQ(Write(small, {}, {}, kAsked), 0) << ReadWholeFile(folder_ + "cli.err");
    // Here the failing command is the device selection, so the record must have neither chip code
    // nor name.
    EXPECT_EQ(Write(small, {"--fail-command", "0x10"}, {}, kAsked), 1);
    {
        // Stopped while the pages go out at a real line's pace.
        test::SimChip sim = bench.StartChip({"--device", kDevice, "--pace"});
        // Started directly and not through Write, since the test has to follow the output and send
        // a signal while the job runs.
        ChildProcess cli(bench.Command({"-p", sim.port, "-d", kDevice, "--report", report_, large}), "",
                         folder_ + "cli.err");
        std::string status;
        // Ends at the wanted status or when ReadLine returns nothing; the ASSERT below tells the
        // two apart.
        while (status != "Writing....." && !(status = cli.ReadLine(20s)).empty()) {}
        ASSERT_EQ(status, "Writing.....") << ReadWholeFile(folder_ + "cli.err");
        cli.Signal(SIGINT);
        // 128 plus 2, the number of SIGINT, as a shell reports it.
        EXPECT_EQ(cli.Wait(10s), 130);
        sim.Wait(10s);
    }

    const std::vector<nlohmann::json> records = ReadReport(7);
    // Must be an ASSERT: the code below reads up to records[6].
    ASSERT_EQ(records.size(), 7u);
    // A chip's code and name are in the line once it has taken its device,
    // and left out where it said none.
    const struct {
        const char* what;
        const char* status;
        int exit;
        const char* verify;
        // Null where no verification was asked for, which is different from false.
        nlohmann::json verified;
        nlohmann::json format;
        std::string device;
        const char* chipCode;  // null: no such field
        const char* chipName;
    } expected[] = {
        {"written", "Write data successed.", 0, "none", nullptr, "Intel HEX", kDevice, "3069", "HD64F3069"},
        {"written and verified", "Write data successed.", 0, "sum", true, "Intel HEX", kDevice, "3069", "HD64F3069"},
        {"refused by the chip", "Writing program transfer error!", 1, "none", nullptr, "Intel HEX", kDevice, "3069",
         "HD64F3069"},
        {"a file refused", "Ignore file format!", 1, "none", nullptr, nullptr, kDevice, nullptr, nullptr},
        {"an asked chip written", "Write data successed.", 0, "none", nullptr, "Intel HEX", kAsked.device, "F237",
         "HD64F2378"},
        {"an asked chip refusing its device", "Select device error!", 1, "none", nullptr, "Intel HEX", kAsked.device,
         nullptr, nullptr},
    };
    char host[256] = {};
    // One byte is held back because gethostname need not terminate a name it cuts short; the
    // array's last zero then ends the string.
    gethostname(host, sizeof host - 1);
    // Covers the first six records; the stopped job has its own checks at the end.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const nlohmann::json& r = records[i];
        const auto& e = expected[i];
        EXPECT_EQ(r["status"], e.status) << e.what;
        EXPECT_EQ(r["exit"], e.exit) << e.what;
        EXPECT_EQ(r["verify"], e.verify) << e.what;
        EXPECT_EQ(r["verified"], e.verified) << e.what;
        EXPECT_EQ(r["format"], e.format) << e.what;
        EXPECT_EQ(r["device"], e.device) << e.what;
        EXPECT_EQ(r.contains("chip_code"), e.chipCode != nullptr) << e.what;
        EXPECT_EQ(r.contains("chip_name"), e.chipName != nullptr) << e.what;
        // The record is const, and operator[] on a const JSON object requires the key to exist, so
        // the field is read only where one is expected.
        if (e.chipCode) {
            EXPECT_EQ(r["chip_code"], e.chipCode) << e.what;
        }
        if (e.chipName) {
            EXPECT_EQ(r["chip_name"], e.chipName) << e.what;
        }
        EXPECT_EQ(r["host"], host) << e.what;
        EXPECT_EQ(r["version"], "2.1") << e.what;
        EXPECT_TRUE(r["port"].is_string() && !r["port"].get<std::string>().empty()) << e.what;
        EXPECT_TRUE(r["seconds"].is_number()) << e.what;
        const std::string time = r["time"];
        // Twenty characters is the length of YYYY-MM-DDThh:mm:ssZ, a UTC time in whole seconds.
        EXPECT_EQ(time.size(), 20u) << time;
        EXPECT_EQ(time.back(), 'Z') << time;
    }
    // The three jobs that succeeded, all with the small file.
    for (const std::size_t i : {0, 1, 4}) {
        EXPECT_EQ(records[i]["file"], small);
        EXPECT_EQ(records[i]["sha256"], Sha256Sum(small));
        EXPECT_EQ(records[i]["bytes"], 4096);
        EXPECT_GT(records[i]["units"].get<int>(), 0);
    }
    // A refused file is still identified by its hash, but counts no bytes.
    EXPECT_EQ(records[3]["sha256"], Sha256Sum(bad));
    EXPECT_EQ(records[3]["bytes"], 0);

    const nlohmann::json& stopped = records[6];
    EXPECT_EQ(stopped["exit"], 130);
    EXPECT_EQ(stopped["chip_code"], "3069");
    // The size of the whole file, although the job was stopped before all of it was written.
    EXPECT_EQ(stopped["bytes"], 0x40000);
    // Only success is ruled out, as the exact status is left open for a job that is interrupted.
    EXPECT_NE(stopped["status"], "Write data successed.");
}

// Two batches that end at the same moment: every line whole, none lost.
TEST_F(ReportEndToEnd, TwoBatchesAppendingAtOnceLeaveWholeLines) {
    const std::string bad = folder_ + "bad.hex";
    std::ofstream(bad) << ":0400000001020304F3\n:00000001FF\n";
    // Sixty ports in each of two batches make 120 lines in one report.
    const std::size_t ports = 60;
    std::vector<std::unique_ptr<ChildProcess>> batches;
    for (const char* name : {"a", "b"}) {
        std::vector<std::string> argv = bench.Command({"-d", kDevice, "--report", report_});
        // No such ports exist, and none are needed: the file is refused, and that is the status
        // every record must show.
        for (std::size_t i = 0; i < ports; ++i) argv.insert(argv.end(), {"-p", folder_ + name + std::to_string(i)});
        argv.push_back(bad);
        batches.push_back(std::make_unique<ChildProcess>(argv, folder_ + name + ".out", folder_ + name + ".err"));
    }
    // Both processes are started before either is waited for, so that their writes to the report
    // can overlap.
    for (const auto& batch : batches) EXPECT_EQ(batch->Wait(30s), 1);
    const std::vector<nlohmann::json> records = ReadReport(2 * ports);
    for (const nlohmann::json& r : records) EXPECT_EQ(r["status"], "Ignore file format!");
}

// The report may not write over what the job reads, under any name.
TEST_F(ReportEndToEnd, AReportThatIsTheInputIsRefused) {
    const std::string file = MakeHex("input.hex", 256);
    const std::string link = folder_ + "other-name.jsonl";
    // A hard link is the same file under another name, so comparing the two paths as text would
    // not reveal it.
    fs::create_hard_link(file, link);
    const test::CliRun run = bench.Run({"-p", folder_ + "none", "-d", kDevice, "--report", link, file}, {}, 10s);
    // Exit status 2 sets this refusal apart from a failed job, which gives 1.
    EXPECT_EQ(run.exit, 2);
    EXPECT_NE(run.errors.find("which this job reads"), std::string::npos) << run.errors;
    EXPECT_EQ(fs::file_size(file), fs::file_size(link));
    // Nothing was printed on standard output, so the refusal came before any progress of the job
    // was shown.
    EXPECT_EQ(ReadWholeFile(folder_ + "cli.out"), "");
}

}  // namespace
}  // namespace zantor
