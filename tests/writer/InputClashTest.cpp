// What the program writes (a trace, a report) is never one of the job's
// inputs, however it is named.
#include "InputClash.h"

#include "PtyPair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zantor {
namespace {

namespace fs = std::filesystem;

TEST(InputClash, AnInputIsFoundUnderAnyName) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("input-clash-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string program = (folder / "fw.mot").string(), boot = (folder / "boot3052.bin").string();
    std::ofstream(program) << "S9030000FC\n";
    std::ofstream(boot) << "boot";
    fs::create_hard_link(program, folder / "hard.mot");
    fs::create_symlink(boot, folder / "boot-link");
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    const auto inputs = JobInputs(program, boot, {pty.SlavePath(), "rfc2217://127.0.0.1:7"});
    const struct {
        std::string output;
        const char* role;  // "" for none
    } cases[] = {
        {(folder / "hard.mot").string(), "the file to write"},
        {(folder / "boot-link").string(), "the boot program file"},
        {pty.SlavePath(), "the port "},
        {(folder / "report.jsonl").string(), ""},
    };
    for (const auto& c : cases) {
        const std::string role = OverwrittenInput(c.output, inputs);
        EXPECT_EQ(role.substr(0, std::string(c.role).size()), c.role) << c.output;
        EXPECT_EQ(role.empty(), std::string(c.role).empty()) << c.output << ": " << role;
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace zantor
