#include "CliWorkbench.h"

#include "DeviceTable.h"
#include "SRecordLine.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace zantor::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<uint8_t> SimChip::Flash() const {
    const std::string flash = ReadWholeFile(image);
    return {flash.begin(), flash.end()};
}

std::string Describe(const CliRun& run) {
    std::string text = "exit " + std::to_string(run.exit) + ", status:";
    for (const auto& line : run.status) text += " [" + line + "]";
    text += "\nstderr: " + run.errors;
    if (run.simExits.empty()) return text;
    text += "\nsim exit";
    for (const int exit : run.simExits) text += " " + std::to_string(exit);
    return text + ": " + run.simErrors;
}

std::vector<uint8_t> WriteRandomSRecords(const std::string& path, char type, const std::vector<Piece>& pieces,
                                         unsigned seed) {
    std::vector<uint8_t> image(0x80000, 0xFF);
    std::mt19937 random(seed);
    std::ofstream out(path, std::ios::binary);
    for (const Piece& piece : pieces) {
        for (std::size_t at = 0; at < piece.size; at += 32) {
            std::vector<uint8_t> record(std::min<std::size_t>(32, piece.size - at));
            for (auto& byte : record) byte = static_cast<uint8_t>(random());
            const uint32_t address = piece.start + static_cast<uint32_t>(at);
            if (address + record.size() <= image.size()) std::copy(record.begin(), record.end(), image.begin() + address);
            out << SRecordLine(type, address, record) << "\r\n";
        }
    }
    out << SRecordLine(type == '1' ? '9' : '8', 0, {}) << "\r\n";
    return image;
}

CliWorkbench::CliWorkbench(const std::string& prefix) : folder_(MakeTempFolder(prefix)) {
    // A link costs nothing beside a copy of some 20 MB, and the program
    // still looks for its boot programs beside the name it was started by.
    std::error_code crossesFileSystems;
    fs::create_hard_link(ZANTOR_CLI, Program(), crossesFileSystems);
    if (crossesFileSystems) fs::copy_file(ZANTOR_CLI, Program());
    for (const DeviceRow& row : Devices()) {
        if (row.bootFile) std::ofstream(Path(row.bootFile), std::ios::binary) << BootProgram();
    }
}

CliWorkbench::~CliWorkbench() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

std::vector<std::string> CliWorkbench::Command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::string CliWorkbench::BootProgram() {
    // Every byte value, 0xFF and the flow-control bytes among them.
    std::string bytes(2048, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
    return bytes;
}

SimChip CliWorkbench::StartChip(const std::vector<std::string>& simArgs, int number) const {
    SimChip chip;
    chip.image = Path("flash" + std::to_string(number) + ".bin");
    chip.errorFile = Path("sim" + std::to_string(number) + ".err");
    fs::remove(chip.image);
    std::vector<std::string> argv{ZANTOR_SIM};
    argv.insert(argv.end(), simArgs.begin(), simArgs.end());
    argv.insert(argv.end(), {"--image", chip.image});
    chip.process = std::make_unique<ChildProcess>(argv, "", chip.errorFile);
    chip.port = chip.process->ReadLine(5s);
    EXPECT_FALSE(chip.port.empty()) << "zantor-sim printed no port: " << chip.Errors();
    return chip;
}

CliRun CliWorkbench::Run(const std::vector<std::string>& args, std::span<SimChip> chips,
                         std::chrono::milliseconds limit) const {
    ChildProcess cli(Command(args), Path("cli.out"), Path("cli.err"), folder_);
    CliRun run;
    run.exit = cli.Wait(limit);
    run.status = Lines(ReadWholeFile(Path("cli.out")));
    run.errors = ReadWholeFile(Path("cli.err"));
    for (SimChip& chip : chips) {
        run.simExits.push_back(chip.Wait(15s));
        run.simErrors += chip.Errors();
    }
    if (!chips.empty()) run.flash = chips.front().Flash();
    return run;
}

}  // namespace zantor::test
