// Verify after writing: zantor-cli --verify against zantor-sim over
// pseudo-terminals, on good chips, on chips whose flash or answers are wrong,
// on devices that cannot read back, and in a batch.
#include "CliWorkbench.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace zantor {
namespace {

using namespace std::chrono_literals;
using test::CliRun;
using test::Describe;

using test::kDevice;

// Write does the whole job, from starting the chips to collecting their exit codes; the tests
// differ in the options they pass to either side and in the result they expect.
class VerifyEndToEnd : public ::testing::Test {
protected:
    // 6144 bytes are 24 pages of 256, from 0x100 to 0x18FF, and the last page ends at 0x7FFFF. The
    // addresses that the tests corrupt, 0x100, 0x1234 and 0x7FFFF, all lie in this written data.
    void SetUp() override {
        // Pages 1 to 24 and the last page, in S2 records.
        test::WriteRandomSRecords(Path("data.mot"), '2', {{0x100, 6144}, {0x7FF00, 256}}, 5);
    }
    std::string Path(const std::string& name) const { return bench.Path(name); }

    // One simulated chip per entry of `boards`, each with those options, and
    // zantor-cli writing into all of them with `cliOptions`.
    CliRun Write(const std::vector<std::string>& cliOptions, const std::vector<std::vector<std::string>>& boards,
                 const std::string& device = kDevice) const {
        // The chips have to outlive the run: the bench gets them along with the arguments and
        // returns their exit codes in simExits.
        std::vector<test::SimChip> chips;
        std::vector<std::string> args{"--device", device, "--read-timeout", "2"};
        for (std::size_t i = 0; i < boards.size(); ++i) {
            std::vector<std::string> simArgs{"--device", device};
            simArgs.insert(simArgs.end(), boards[i].begin(), boards[i].end());
            chips.push_back(bench.StartChip(simArgs, static_cast<int>(i)));
            // Ports are passed in the order of `boards`, which is the order in which the batch
            // test expects its table rows.
            args.insert(args.end(), {"-p", chips.back().port});
        }
        // For the wrong-usage tests, which start no chip: the port does not exist, so the options
        // have to be refused before it matters.
        if (boards.empty()) args.insert(args.end(), {"-p", Path("no-such-port")});
        args.insert(args.end(), cliOptions.begin(), cliOptions.end());
        args.push_back(Path("data.mot"));
        return bench.Run(args, chips);
    }

    test::CliWorkbench bench{"zantor-verify"};
};

// The status lines up to verification, in order and starting with the device name. Tests compare
// the complete list, so a missing, repeated or extra stage fails as well.
const std::vector<std::string> kStages = {kDevice, "Serial port checking.....", "Writing program loading.....",
                                          "Writing.....", "Verifying....."};

std::vector<std::string> Ending(const std::string& last) {
    std::vector<std::string> status = kStages;
    status.push_back(last);
    return status;
}

// Three spellings for two modes: a bare --verify means the sum, as the next test's sum diagnostics
// for it show.
TEST_F(VerifyEndToEnd, BothModesPassOnAGoodChip) {
    for (const char* option : {"--verify", "--verify=sum", "--verify=read"}) {
        const CliRun run = Write({option}, {{}});
        EXPECT_EQ(run.exit, 0) << option << ": " << Describe(run);
        EXPECT_EQ(run.status, Ending("Write data successed.")) << option << ": " << Describe(run);
        EXPECT_EQ(run.simExits, std::vector<int>{0}) << option << ": " << run.simErrors;
    }
}

// Each a chip whose flash or whose answer is wrong: never a success, always a reason.
TEST_F(VerifyEndToEnd, AWrongFlashOrAWrongAnswerIsAVerifyError) {
    // The bytes of a sum answer must add up to 0 modulo 256. 5B 04 with four zero bytes would need
    // A1, so ending in 00 is a wrong checksum. In the answer of size 5, 5B + 05 + A0 = 0x100, so
    // its checksum holds and the size alone is at fault.
    const struct {
        const char* what;
        const char* option;
        std::vector<std::string> sim;
        std::regex diagnostic;
    } cases[] = {
        {"corrupt byte, sum", "--verify", {"--flash-corrupt", "0x1234"},
         std::regex("zantor-cli: verify: the chip's user MAT sum is 0x[0-9A-F]{8}, the image's 0x[0-9A-F]{8}\n")},
        {"corrupt byte, read", "--verify=read", {"--flash-corrupt", "0x1234"},
         std::regex("zantor-cli: verify: first difference at 0x001234: written 0x([0-9A-F]{2}), read back "
                    "0x[0-9A-F]{2}\n")},
        {"corrupt byte of the last page, read", "--verify=read", {"--flash-corrupt", "0x7FFFF"},
         std::regex("zantor-cli: verify: first difference at 0x07FFFF: .*\n")},
        {"sum answer with a wrong SUM", "--verify", {"--sum-answer", "5B 04 00 00 00 00 00"},
         std::regex("zantor-cli: verify: the sum answer 5B 04 00 00 00 00 00 has a wrong checksum\n")},
        {"sum check refused", "--verify=sum", {"--sum-answer", "80 01"},
         std::regex("zantor-cli: verify: the chip answered the user MAT sum check \\(4B\\) with 80 01\n")},
        {"sum answer of size 5", "--verify", {"--sum-answer", "5B 05 00 00 00 00 00 A0"},
         std::regex("zantor-cli: verify: the sum answer's size is 5, not 4\n")},
    };
    for (const auto& c : cases) {
        const CliRun run = Write({c.option}, {c.sim});
        EXPECT_EQ(run.exit, 1) << c.what << ": " << Describe(run);
        // All stages up to "Verifying....." must still appear: the write itself went through and
        // the job fails at the last step.
        EXPECT_EQ(run.status, Ending("Verify error!")) << c.what << ": " << Describe(run);
        EXPECT_TRUE(std::regex_search(run.errors, c.diagnostic)) << c.what << ": " << run.errors;
        // The chip ends normally even so; the error is the host's finding.
        EXPECT_EQ(run.simExits, std::vector<int>{0}) << c.what << ": " << run.simErrors;
    }
}

TEST_F(VerifyEndToEnd, AFamilyThatCannotReadBackIsWrongUsage) {
    for (const char* device : {"H8/3052F", "SH/7706A"}) {
        const CliRun run = Write({"--verify=read"}, {}, device);
        EXPECT_EQ(run.exit, 2) << device << ": " << Describe(run);
        // No status line at all, not even the device name: the refusal comes before the job
        // starts.
        EXPECT_TRUE(run.status.empty()) << device << ": " << Describe(run);
        EXPECT_NE(run.errors.find("cannot read back its flash; its page echo already checks what the chip received"),
                  std::string::npos)
            << device << ": " << run.errors;
    }
    // An unknown mode is refused in the same way, here with the default device, which can read
    // back.
    const CliRun wrong = Write({"--verify=all"}, {});
    EXPECT_EQ(wrong.exit, 2) << Describe(wrong);
    EXPECT_NE(wrong.errors.find("--verify takes sum or read"), std::string::npos) << wrong.errors;
}

// The second chip's corrupt byte is the first one written, at 0x100. One failed board makes the
// exit code of the whole batch 1.
TEST_F(VerifyEndToEnd, ABatchVerifiesEveryBoardAndSaysHowInItsTable) {
    const CliRun run = Write({"--verify=read"}, {{}, {"--flash-corrupt", "0x100"}});
    EXPECT_EQ(run.exit, 1) << Describe(run);
    // Has to be an ASSERT: with fewer than three lines, end() - 3 below would point before the
    // start of the vector.
    ASSERT_GE(run.status.size(), 3u) << Describe(run);
    // The table closes the output: a header, then one row for each board.
    const std::vector<std::string> table(run.status.end() - 3, run.status.end());
    EXPECT_TRUE(std::regex_match(table[0], std::regex("port +last status +seconds  verify"))) << table[0];
    EXPECT_TRUE(std::regex_match(table[1], std::regex(".* +Write data successed\\. +\\d+\\.\\d  read ok"))) << table[1];
    EXPECT_TRUE(std::regex_match(table[2], std::regex(".* +Verify error! +\\d+\\.\\d  read failed"))) << table[2];
    // Both chips finish their jobs, so the failed verification of one does not cut the other
    // short.
    EXPECT_EQ(run.simExits, (std::vector<int>{0, 0})) << run.simErrors;
}

}  // namespace
}  // namespace zantor
