// The ground every command-line end-to-end test stands on: a folder holding
// a copy of zantor-cli beside stand-in boot programs, simulated chips started
// on pseudo-terminals, and one run of the program with what came of it.
#pragma once

#include "ChildProcess.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zantor::test {

// The device most runs name: a classic chip at a clock its table holds.
inline constexpr const char* kDevice = "H8/3069F 25MHz";
// The flash of every fixed device: 512 KiB.
inline constexpr std::size_t kFlashSize = 0x80000;

// A zantor-sim process; its flash is saved to `image` when it ends.
struct SimChip {
    std::unique_ptr<ChildProcess> process;
    std::string port;  // the line it printed, to name with -p; empty if it never did
    std::string image;
    std::string errorFile;

    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) { return process->Wait(limit); }
    std::string Errors() const { return ReadWholeFile(errorFile); }
    std::vector<uint8_t> Flash() const;
};

// What one run of zantor-cli left, and what the chips it was given said.
struct CliRun {
    int exit = -1;
    std::vector<std::string> status;  // standard output, line by line
    std::string errors;               // standard error
    std::vector<int> simExits;        // one per chip, in the order given
    std::string simErrors;            // every chip's standard error, in that order
    std::vector<uint8_t> flash;       // the first chip's

    int SimExit() const { return simExits.empty() ? -1 : simExits.front(); }
};

// Shown with a failed check.
std::string Describe(const CliRun& run);

// `size` bytes of a file from `start`.
struct Piece {
    uint32_t start;
    std::size_t size;
};

// Random bytes at each piece in S1 or S2 records (`type` '1' or '2') of 32
// bytes at most, and the end record; what a 512 KiB flash holds afterwards.
std::vector<uint8_t> WriteRandomSRecords(const std::string& path, char type, const std::vector<Piece>& pieces,
                                         unsigned seed);

class CliWorkbench {
public:
    explicit CliWorkbench(const std::string& prefix = "zantor-cli-e2e");
    ~CliWorkbench();
    CliWorkbench(const CliWorkbench&) = delete;
    CliWorkbench& operator=(const CliWorkbench&) = delete;

    // The folder, ending with '/'.
    const std::string& Folder() const { return folder_; }
    std::string Path(const std::string& name) const { return folder_ + name; }
    // The copy of zantor-cli, which finds the boot programs and zantor.ini beside itself.
    std::string Program() const { return Path("zantor-cli"); }
    // The program's command line with `args`.
    std::vector<std::string> Command(const std::vector<std::string>& args) const;
    // What each stand-in boot program holds: the simulated chip takes any 2048 bytes.
    static std::string BootProgram();

    // zantor-sim with `simArgs` (--device or --profile, faults), its flash
    // and its standard error in files numbered `number`.
    SimChip StartChip(const std::vector<std::string>& simArgs, int number = 0) const;

    // The program with `args`, run in the folder; then each of `chips` is
    // waited for, and the first one's flash read.
    CliRun Run(const std::vector<std::string>& args, std::span<SimChip> chips = {},
               std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

private:
    std::string folder_;
};

}  // namespace zantor::test
