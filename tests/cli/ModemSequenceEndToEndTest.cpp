// --before and --after on pseudo-terminals: they have no DTR/RTS, so any
// sequence is refused before a byte reaches zantor-sim, one board or several.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::Lines;
using test::ReadWholeFile;

constexpr const char* kDevice = "H8/3069F 25MHz";
constexpr const char* kRefusal = "this port has no DTR/RTS lines";

class ModemSequenceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(::testing::TempDir()) / ("zantor-modem-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(Path("data.mot")) << "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FC\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Path(const std::string& name) const { return (folder / name).string(); }

    fs::path folder;
};

TEST_F(ModemSequenceEndToEnd, APseudoTerminalRefusesASequenceBeforeAnyByte) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        std::size_t boards;
    } cases[] = {
        {"--before", {"--before", "reset-into-boot"}, 1},
        {"--after only", {"--after=D1|W0.1|D0"}, 1},
        {"a batch, both", {"--before", "reset-into-boot-inverted", "--after", "run-inverted"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<ChildProcess>> sims;
        std::vector<std::string> argv{ZANTOR_CLI, "--device", kDevice, "--read-timeout", "2", "--trace",
                                      Path("trace.txt")};
        for (std::size_t i = 0; i < c.boards; ++i) {
            sims.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{ZANTOR_SIM, "--device", kDevice},
                                                          "", Path("sim" + std::to_string(i) + ".err")));
            const std::string port = sims.back()->ReadLine(5s);
            ASSERT_FALSE(port.empty());
            argv.insert(argv.end(), {"-p", port});
        }
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back(Path("data.mot"));
        ChildProcess cli(argv, Path("cli.out"), Path("cli.err"));
        EXPECT_EQ(cli.Wait(30s), 1);
        const std::string out = ReadWholeFile(Path("cli.out"));
        const std::string errors = ReadWholeFile(Path("cli.err"));
        if (c.boards == 1) {
            EXPECT_EQ(Lines(out), (std::vector<std::string>{kDevice, "Serial port checking.....", "Serial port error!"}));
            EXPECT_NE(errors.find(std::string("zantor-cli: ") + kRefusal + "\n"), std::string::npos) << errors;
        } else {
            EXPECT_NE(out.find("Serial port error!"), std::string::npos) << out;
            std::size_t refusals = 0;
            for (std::size_t at = errors.find(kRefusal); at != std::string::npos; at = errors.find(kRefusal, at + 1))
                ++refusals;
            EXPECT_EQ(refusals, c.boards) << errors;
        }
        for (std::size_t i = 0; i < c.boards; ++i) {
            EXPECT_EQ(sims[i]->Wait(10s), 0);
            const std::string simErrors = ReadWholeFile(Path("sim" + std::to_string(i) + ".err"));
            // It may miss an open and close that fall between two of its looks,
            // but a byte, had one come, it would have taken and answered.
            EXPECT_TRUE(simErrors.empty() ||
                        simErrors == "zantor-sim: start: the host opened and closed the line without sending a byte\n")
                << simErrors;
        }
        const std::string trace = ReadWholeFile(Path("trace.txt"));
        for (const std::string& line : Lines(trace)) {
            if (line.starts_with("#")) continue;
            EXPECT_EQ(line.find("-> "), std::string::npos) << trace;
        }
        EXPECT_NE(trace.find("== no DTR/RTS lines"), std::string::npos) << trace;
    }
}

}  // namespace
}  // namespace zantor
