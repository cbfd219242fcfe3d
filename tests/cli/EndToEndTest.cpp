// Whole write jobs: zantor-cli against zantor-sim over a pseudo-terminal,
// with S-record files made by objcopy.
#include "CliWorkbench.h"
#include "DeviceTable.h"
#include "PortList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace zantor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::CliRun;
using test::Describe;
using test::Lines;
using test::ReadWholeFile;

using test::kFlashSize;

// A run of bytes in flash. The address plus the size must not pass kFlashSize, because MakeFile
// copies the data into the image without a bounds check.
struct Region {
    uint32_t address;
    std::size_t size;
};

// A file for the program together with the answer to compare with, so a test needs no S-record
// parser of its own.
struct SRecordFile {
    std::string path;
    std::vector<uint8_t> image;  // what the flash must hold afterwards
};

// Covers one job from file to flash: MakeFile produces the input and the expected image, Write
// runs the program against a fresh simulated chip, and the returned CliRun carries status lines,
// errors, exit statuses and flash. Tests that need other options, or a signal in the middle of a
// job, go to the bench directly.
class EndToEnd : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return bench.Path(name); }

    // Random data at each region, written by objcopy with its own flags.
    SRecordFile MakeFile(const std::string& name, const std::vector<Region>& regions,
                         const std::vector<std::string>& objcopyFlags, unsigned seed = 1) {
        // The image starts as 0xFF throughout, the value of erased flash, so a job must also leave
        // everything outside the regions blank.
        SRecordFile file{Path(name), std::vector<uint8_t>(kFlashSize, 0xFF)};
        // A fixed seed gives the same bytes in every run, which makes a failure repeatable.
        std::mt19937 random(seed);
        std::ofstream out(file.path, std::ios::binary);
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const std::string bin = Path(name + "." + std::to_string(i) + ".bin");
            const std::string mot = bin + ".mot";
            std::vector<uint8_t> data(regions[i].size);
            // The cast keeps the low eight bits of the 32-bit random number.
            for (auto& byte : data) byte = static_cast<uint8_t>(random());
            // The stream is a temporary and closes at the end of the statement, so objcopy finds
            // the complete file.
            std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
            // Binary input has no addresses and would start at 0; --change-addresses moves it to
            // where the region begins.
            std::vector<std::string> argv{"/usr/bin/objcopy", "-I", "binary", "-O", "srec",
                                          "--change-addresses=" + std::to_string(regions[i].address)};
            argv.insert(argv.end(), objcopyFlags.begin(), objcopyFlags.end());
            argv.push_back(bin);
            argv.push_back(mot);
            ChildProcess objcopy(argv, Path("objcopy.out"), Path("objcopy.err"));
            EXPECT_EQ(objcopy.Wait(10s), 0) << ReadWholeFile(Path("objcopy.err"));
            // Each region is converted on its own and the results are joined. A file with two
            // regions therefore has a header and an end record in its middle, and the program has
            // to read on past them.
            out << ReadWholeFile(mot);
            // Later regions overwrite earlier ones where they overlap, which is also the order of
            // the records in the file.
            std::copy(data.begin(), data.end(), file.image.begin() + regions[i].address);
        }
        return file;
    }

    // Replaces what the file held. Binary mode keeps "\r\n" and a missing last line end exactly as
    // given, which some of the cases depend on.
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs one job; without `simOptions` no simulated chip is started and
    // `port` is used as given.
    CliRun Write(const std::string& device, const std::string& file,
                 std::optional<std::vector<std::string>> simOptions = std::vector<std::string>{},
                 const std::string& port = "") {
        std::vector<test::SimChip> chips;
        std::string line = port;
        // An empty list and no list differ: the first starts a chip with default behaviour, the
        // second starts none and leaves `port` in place.
        if (simOptions) {
            std::vector<std::string> simArgs{"--device", device};
            simArgs.insert(simArgs.end(), simOptions->begin(), simOptions->end());
            chips.push_back(bench.StartChip(simArgs));
            line = chips.back().port;
        }
        // A read timeout of one second keeps the cases with a silent chip short.
        return bench.Run({"--port", line, "--device", device, "--read-timeout", "1", file}, chips);
    }

    test::CliWorkbench bench{"zantor-e2e"};
};

// Where two images first differ, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // Must come first: std::mismatch takes its length from `got` and would read past the end of a
    // shorter `want`.
    if (got.size() != want.size()) return "size " + std::to_string(got.size());
    const auto [a, b] = std::mismatch(got.begin(), got.end(), want.begin());
    if (a == got.end()) return "";
    // Names the offset in hex, so a first wrong byte at offset 496 reads "first difference at
    // 0x1f0".
    return "first difference at 0x" + (std::ostringstream() << std::hex << (a - got.begin())).str();
}

TEST_F(EndToEnd, EveryDeviceWritesObjcopyFilesByteForByte) {
    struct FileCase {
        const char* what;
        std::vector<Region> regions;
        std::vector<std::string> flags;
    };
    // In the first file the regions overlap: 3000 bytes from 0x0000 reach 0xBB7, and 700 bytes
    // from 0x7F0 reach 0xAAB, so the later records must win. In the second the data starts at an
    // odd address and its last region fills the flash up to 0x7FFFF.
    const FileCase files[] = {
        {"S1 records crossing page ends", {{0x0000, 3000}, {0x7F0, 700}}, {"--srec-len=24"}},
        {"S2 records up to the last page", {{0x40003, 5000}, {0x7FF00, 256}}, {"--srec-len=32"}},
        {"S3 records, long lines", {{0x1F0, 9000}}, {"--srec-forceS3", "--srec-len=64"}},
    };
    unsigned seed = 1;
    for (const auto& f : files) {
        // The seed changes with each file, so the three images hold different data although they
        // share one file name.
        const SRecordFile file = MakeFile("data.mot", f.regions, f.flags, seed++);
        for (const DeviceRow& row : WritableDevices()) {
            const char* device = row.name;
            const CliRun run = Write(device, file.path);
            EXPECT_EQ(run.exit, 0) << device << ", " << f.what << ": " << Describe(run);
            // Guards the call of back() below, which is undefined on an empty vector.
            ASSERT_FALSE(run.status.empty());
            EXPECT_EQ(run.status.back(), "Write data successed.") << device << ", " << f.what;
            EXPECT_EQ(run.SimExit(), 0) << device << ", " << f.what << ": " << run.simErrors;
            // A plain comparison inside EXPECT_TRUE: EXPECT_EQ would try to print both images,
            // while FirstDifference names the one offset that helps.
            EXPECT_TRUE(run.flash == file.image)
                << device << ", " << f.what << ": " << FirstDifference(run.flash, file.image);
        }
    }
}

TEST_F(EndToEnd, StatusLinesOfASuccessfulJobPerFamily) {
    const SRecordFile file = MakeFile("small.mot", {{0x100, 600}}, {"--srec-len=16"});
    // The lists are complete and in order. SH/7706A differs from the others because its job loads
    // no writing program but reports the erase at its start and end.
    const struct {
        const char* device;
        std::vector<std::string> status;
    } cases[] = {
        {"H8/3052F",
         {"H8/3052F", "Serial port checking.....", "Writing program loading.....", "Writing.....",
          "Write data successed."}},
        {"H8/3069F 25MHz",
         {"H8/3069F 25MHz", "Serial port checking.....", "Writing program loading.....", "Writing.....",
          "Write data successed."}},
        {"SH/7706A",
         {"SH/7706A", "Serial port checking.....", "Flash erasing.....", "Flash erase complete", "Writing.....",
          "Write data successed."}},
    };
    for (const auto& c : cases) {
        const CliRun run = Write(c.device, file.path);
        // Comparing whole lists also catches a line too many or one in the wrong place, which a
        // look at the last line would miss.
        EXPECT_EQ(run.status, c.status) << Describe(run);
        EXPECT_EQ(run.exit, 0);
    }
}

// Crystals the table has no row for: the chip plays the clock named, and
// checks the rate frame against what it makes at that clock.
TEST_F(EndToEnd, AnH8_3069FOnACrystalOfItsOwnWritesByteForByte) {
    const SRecordFile file = MakeFile("clocked.mot", {{0x0, 3000}, {0x7FF00, 256}}, {"--srec-len=32"});
    // Whole and fractional clocks, below and near the 25 MHz limit, go through the same job. The
    // second region of the file makes each one also reach the last page.
    for (const char* device : {"H8/3069F 16MHz", "H8/3069F 24.576MHz", "H8/3069F 14.7456MHz", "H8/3069F 10MHz"}) {
        const CliRun run = Write(device, file.path);
        EXPECT_EQ(run.exit, 0) << device << ": " << Describe(run);
        // The first status line repeats the device as it was typed, clock included, not a name
        // taken from the table.
        EXPECT_EQ(run.status, (std::vector<std::string>{device, "Serial port checking.....", "Writing program loading.....",
                                                       "Writing.....", "Write data successed."}))
            << Describe(run);
        EXPECT_EQ(run.SimExit(), 0) << device << ": " << run.simErrors;
        EXPECT_TRUE(run.flash == file.image) << device << ": " << FirstDifference(run.flash, file.image);
    }
}

// Refused before the job starts: the status line names the clock, and no
// other status line follows, not even the device name.
TEST_F(EndToEnd, AClockTheChipCannotServeIsAUsageError) {
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 512}}, {});
    // For 4.1 MHz the nearest rate is 18304 bit/s: (19200 - 18304) / 19200 is 0.0467, shown as 4.7
    // % and above the 4 % allowed. The other rows pass the upper limit, give too many digits, or
    // fall below the lowest clock.
    const struct {
        const char* device;
        const char* why;
    } cases[] = {
        {"H8/3069F 30MHz", "\"H8/3069F 30MHz\": the H8/3069F runs at 25 MHz at most"},
        {"H8/3069F 4.1MHz", "no closer than 4.7 % to 19200 bit/s (18304 bit/s); at most 4 % works"},
        {"H8/3069F 16.00001MHz", "\"16.00001\" is not a clock"},
        {"H8/3069F 0MHz", "lowest H8/3069F clock taken is 2 MHz"},
    };
    for (const auto& c : cases) {
        // The port does not exist. If the clock were checked after opening it, the job would fail
        // with "Serial port error!" and status 1 instead of 2.
        const CliRun run = Write(c.device, file.path, std::nullopt, "/dev/null-no-such-port");
        EXPECT_EQ(run.exit, 2) << c.device << ": " << Describe(run);
        EXPECT_EQ(run.status, std::vector<std::string>{"Clock frequency error!"}) << c.device;
        EXPECT_NE(run.errors.find(c.why), std::string::npos) << c.device << ": " << run.errors;
        EXPECT_NE(run.errors.find("--help says how to name a clock"), std::string::npos) << run.errors;
    }
}

// One way for the simulated chip to misbehave and the status line the job must end with. The
// options are added behind the device name on the simulator's command line.
struct FailureCase {
    const char* what;
    const char* device;
    std::vector<std::string> simOptions;
    std::string lastStatus;
};

TEST_F(EndToEnd, EveryFailureTextEndsTheJobWithExitStatus1) {
    const SRecordFile file = MakeFile("fail.mot", {{0x0, 1024}}, {"--srec-len=32"});
    // The region starts at address 0, so byte 10 of page 0 is image[10]. to_string promotes it to
    // int and writes a decimal number, the form the status line uses.
    const std::string page0Byte10 = std::to_string(file.image[10]);
    // The XOR flips all eight bits, so the changed byte differs from the original whatever the
    // random data is: 18 (0x12) would become 237 (0xED).
    const std::string page0Byte10Changed = std::to_string(file.image[10] ^ 0xFF);
    // The rows follow a job from the first burst to the last page, and the same fault can end in
    // different texts depending on its stage. A refused status byte is shown in decimal: 0x45
    // appears as [69].
    const FailureCase cases[] = {
        {"burst answered 0xFF", "H8/3052F", {"--burst-answer", "0xFF"}, "Serial port error!"},
        {"burst answered twice", "SH/7145F", {"--burst-double-zero"}, "Serial port error!"},
        {"wrong answer to U", "H8/3069F 20MHz", {"--u-answer", "0xAA"}, "Serial port error!"},
        {"monitor check", "SH/7706A", {"--check-answer", "0x32"}, "Serial port error!"},
        {"accept byte", "H8/3068F", {"--accept-byte", "0x55"}, "Writing program transfer error!"},
        {"silent in the boot program", "SH/7045F", {"--silent-after", "700"}, "Writing program transfer error!"},
        {"no HD64F3069", "H8/3069F 25MHz", {"--no-hd64f3069"}, "Query device error!"},
        {"query device refused", "H8/3069F 25MHz", {"--fail-command", "0x20"}, "Query device error!"},
        {"select device", "H8/3069F 25MHz", {"--fail-command", "0x10"}, "Select device error!"},
        {"query clock", "H8/3069F 25MHz", {"--fail-command", "0x21"}, "Query clock error!"},
        {"select clock", "H8/3069F 20MHz", {"--fail-command", "0x11"}, "Select clock error!"},
        {"set rate", "H8/3069F 25MHz", {"--fail-command", "0x3F"}, "Set rate error!"},
        {"confirm rate", "H8/3069F 20MHz", {"--fail-command", "0x06"}, "Set rate clock error!"},
        {"user area", "H8/3069F 25MHz", {"--fail-command", "0x25"}, "Query area error!"},
        {"program unit 0", "H8/3069F 25MHz", {"--program-unit", "0"}, "Query page size error!"},
        {"erase refused", "H8/3069F 25MHz", {"--fail-command", "0x40"}, "Flush erase error!"},
        {"programming refused", "H8/3069F 20MHz", {"--fail-command", "0x43"}, "Writing program transfer error!"},
        {"monitor silent in the erase", "SH/7706A", {"--silent-after", "2"}, "Flush erase error!"},
        {"status byte", "H8/3052F", {"--status-byte", "2:0x45"}, "Write data failed![69]"},
        {"echo changed", "SH/7706A", {"--echo-change", "0:10"},
         "Write data failed![" + page0Byte10 + ":" + page0Byte10Changed + "]"},
        {"frame refused", "H8/3069F 25MHz", {"--nak-frame", "3"}, "Write data failed!"},
        {"end frame refused", "H8/3069F 20MHz", {"--nak-frame", "end"}, "Write data failed!"},
        {"silent mid-page", "H8/3052F", {"--silent-after", "3000"}, "Write data failed!"},
        {"unplugged mid-page", "SH/7145F", {"--hangup-after", "3000"}, "Write data failed!"},
    };
    for (const auto& c : cases) {
        const CliRun run = Write(c.device, file.path, c.simOptions);
        // A run without any status line ends the test here, as the next check reads the last one.
        ASSERT_FALSE(run.status.empty()) << c.what << ": " << Describe(run);
        EXPECT_EQ(run.status.back(), c.lastStatus) << c.what << ": " << Describe(run);
        // The status is the same for every stage; only the text tells the failures apart.
        EXPECT_EQ(run.exit, 1) << c.what;
    }
}

TEST_F(EndToEnd, UnknownDevicesAreAUsageError) {
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 512}}, {});
    // Names must match exactly, including case, and "H8/3069F" without its clock is not enough.
    // None of these may get as far as printing a status line.
    for (const char* device : {"h8/3052f", "H8/3048F", "H8/3069F", "Select"}) {
        const CliRun run = Write(device, file.path, std::nullopt, "/dev/null-no-such-port");
        EXPECT_EQ(run.exit, 2) << device << ": " << Describe(run);
        EXPECT_TRUE(run.status.empty()) << device;
        // The message has to point to the option that lists the valid names.
        EXPECT_NE(run.errors.find("--list-devices"), std::string::npos) << device << ": " << run.errors;
    }
}

// The device from zantor.ini beside the program: the message names the file.
TEST_F(EndToEnd, TheDeviceFromTheSettingsFile) {
    const std::string ini = Path("zantor.ini");
    // The file supplies the port as well as the device, so each row names a port that does not
    // exist. The row with a trailing blank shows that the blank is dropped: the device is accepted
    // and the job fails only at opening the port, with 1 rather than 2.
    const struct {
        const char* what;
        std::string bytes;
        int exit;
        std::string firstStatus;  // empty: none
        std::string error;
    } cases[] = {
        {"no device line", "[Port]\r\n/dev/null-no-such-port\r\n", 2, "", ini + " names no device; give one with -d"},
        {"an empty device line", "[Port]\r\n/dev/null-no-such-port\r\n[Processor]\r\n\r\n", 2, "",
         ini + " names no device"},
        {"an unknown device", "[Port]\r\n/dev/null-no-such-port\r\n[Processor]\r\nH8/3048F\r\n", 2, "",
         "unknown device \"H8/3048F\" (from " + ini + ")"},
        {"a blank after the name", "[Port]\r\n/dev/null-no-such-port\r\n[Processor]\r\nSH/7706A \r\n", 1,
         "SH/7706A", "cannot open port: /dev/null-no-such-port"},
        {"a refused clock", "[Port]\r\n/dev/null-no-such-port\r\n[Processor]\r\nH8/3069F 2MHz\r\n", 2,
         "Clock frequency error!", "(from " + ini + ")"},
    };
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 512}}, {});
    for (const auto& c : cases) {
        WriteText(ini, c.bytes);
        // Neither --port nor --device is given, as either would take the place of what the
        // settings file says.
        const CliRun run = bench.Run({"--read-timeout", "1", file.path}, {}, 30s);
        EXPECT_EQ(run.exit, c.exit) << c.what << ": " << run.errors;
        // front() is undefined on an empty list, so a run without status lines is compared as "".
        EXPECT_EQ(run.status.empty() ? "" : run.status.front(), c.firstStatus) << c.what;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << c.what << ": " << run.errors;
    }
    fs::remove(ini);
}

// The file and the boot program are read before the port is opened: the
// simulated chip must see no open and no byte (it then ends with 3 once its
// wait for the host has passed).
TEST_F(EndToEnd, ARefusedFileNeverReachesTheChip) {
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 512}}, {});
    // Files that never end or never open: refused at once, not read for ever.
    const std::string fifo = Path("no-writer.fifo");
    fs::remove(fifo);
    // The name was cleared just before because mkfifo fails when it exists. Nothing ever opens
    // this FIFO for writing, so a program that opened it for reading in the usual way would block.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = Path("sparse.mot");
    std::ofstream(sparse).close();
    // Extending the file leaves a hole that reads as zero bytes and takes next to no disk space.
    // There is no line end in it, so a reader that collects a whole line first would try to hold
    // 64 GiB. The ull suffix is needed because the shift does not fit in an int.
    fs::resize_file(sparse, 64ull << 30);
    WriteText(Path("bad.mot"), "S00600004844521B\nthis is no record\n");
    WriteText(Path("empty.mot"), "");
    WriteText(Path("header-only.mot"), "S00600004844521B\r\nS9030000FC\r\n");
    // The data record is valid; only the end record is wrong. Its bytes 03, 00 and 00 add up to 3,
    // whose complement is FC, but the line ends in FB.
    WriteText(Path("bad-end.mot"), "S1130000000102030405060708090A0B0C0D0E0F74\nS9030000FB\n");
    const struct {
        const char* what;
        const char* device;
        std::string file;
        std::string lastStatus;
        std::string diagnostic;
    } cases[] = {
        {"format, classic", "H8/3052F", Path("bad.mot"), "Ignore file format!", "bad.mot:2:"},
        {"format, inquiry", "H8/3069F 25MHz", Path("bad.mot"), "Ignore file format!", "bad.mot:2:"},
        {"format, monitor", "SH/7706A", Path("bad.mot"), "Ignore file format!", "bad.mot:2:"},
        {"an end record with a bad checksum", "H8/3069F 20MHz", Path("bad-end.mot"), "Ignore file format!",
         "bad-end.mot:2: checksum"},
        {"empty file", "SH/7706A", Path("empty.mot"), "Ignore file format!", "no S1, S2 or S3 record"},
        {"header and end only", "H8/3068F", Path("header-only.mot"), "Ignore file format!", "no S1, S2 or S3 record"},
        {"missing file", "SH/7706A", Path("missing.mot"), "File open error!", "missing.mot"},
        {"a folder", "H8/3069F 20MHz", bench.Folder(), "File open error!", "folder"},
        {"unreadable", "H8/3068F", "/proc/self/mem", "File read error!", "mem"},
        {"a device that never ends", "H8/3069F 25MHz", "/dev/zero", "File open error!",
         "/dev/zero: is a character device, not a regular file"},
        {"a FIFO without a writer", "SH/7706A", fifo, "File open error!", "is a FIFO, not a regular file"},
        {"a 64 GiB file of one line", "H8/3069F 20MHz", sparse, "Ignore file format!", "sparse.mot:1:"},
    };
    for (const auto& c : cases) {
        // The chip waits one second for a host, which bounds the time each refused case costs.
        const CliRun run = Write(c.device, c.file, std::vector<std::string>{"--wait", "1"});
        // Exactly two lines are allowed. "Serial port checking....." between them would mean that
        // the job had gone on to the port.
        EXPECT_EQ(run.status, (std::vector<std::string>{c.device, c.lastStatus})) << c.what << ": " << Describe(run);
        EXPECT_EQ(run.exit, 1) << c.what;
        EXPECT_NE(run.errors.find(c.diagnostic), std::string::npos) << c.what << ": " << run.errors;
        EXPECT_EQ(run.SimExit(), 3) << c.what << ": the chip was reached: " << run.simErrors;
    }
    fs::remove(fifo);
    fs::remove(sparse);
}

TEST_F(EndToEnd, AnEmptyBootProgramNeverReachesTheChip) {
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 512}}, {});
    // Empties the boot program that the bench folder holds for this device; the file still exists,
    // so opening it succeeds and only its size is wrong.
    WriteText(Path("boot7045.bin"), "");
    const CliRun run = Write("SH/7045F", file.path, std::vector<std::string>{"--wait", "1"});
    // An empty file is reported with the status text for a missing one; the detail that it is
    // empty appears on standard error alone.
    EXPECT_EQ(run.status, (std::vector<std::string>{"SH/7045F", "Flush writing file is not found!"})) << Describe(run);
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.errors.find("boot7045.bin: the boot program file is empty"), std::string::npos) << run.errors;
    EXPECT_EQ(run.SimExit(), 3) << run.simErrors;
}

// Padded or cut as a chip takes it, and said so; the job goes on.
TEST_F(EndToEnd, ABootProgramOfAnotherSizeIsSaidSo) {
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 512}}, {});
    // 100 bytes where this chip takes 2048, so 1948 bytes of 0x00 have to be added.
    WriteText(Path("boot3068.bin"), std::string(100, 'b'));
    const CliRun run = Write("H8/3068F", file.path);
    // The odd size is a notice and no failure: the job must still end with 0.
    EXPECT_EQ(run.exit, 0) << Describe(run);
    // The text is matched from the program name to the line end, so nothing may be added within
    // the line.
    EXPECT_NE(run.errors.find("zantor-cli: " + Path("boot3068.bin") +
                              ": the boot program file has 100 bytes, not 2048: padded with 0x00 to 2048\n"),
              std::string::npos)
        << run.errors;
}

TEST_F(EndToEnd, FailuresAroundTheChipSayWhy) {
    const SRecordFile file = MakeFile("ok.mot", {{0x0, 4096}}, {});
    // Where EveryFailureTextEndsTheJobWithExitStatus1 looks at the status line, these rows add the
    // explanation on standard error. The same status text can have several causes: "Serial port
    // error!" stands for a port that is not there, for unanswered bursts and for a silent monitor.
    const struct {
        const char* what;
        const char* device;
        std::vector<std::string> simOptions;  // empty: no chip, the port does not exist
        std::string lastStatus;
        std::string diagnostic;
    } cases[] = {
        {"no such port", "H8/3069F 25MHz", {}, "Serial port error!", "cannot open port: /dev/no-such-port-here"},
        {"unplugged mid-page", "SH/7145F", {"--hangup-after", "3000"}, "Write data failed!",
         "the serial line went away (adapter unplugged?)"},
        {"unplugged in the boot program", "H8/3052F", {"--hangup-after", "600"}, "Writing program transfer error!",
         "the serial line went away (adapter unplugged?)"},
        {"unplugged mid-frame", "H8/3069F 20MHz", {"--hangup-after", "200"}, "Write data failed!",
         "the serial line went away (adapter unplugged?)"},
        {"runaway monitor erase", "SH/7706A", {"--erase-runaway"}, "Flush erase error!", "without \"S\""},
        {"bursts never answered, classic", "H8/3052F", {"--answer-burst", "never"}, "Serial port error!",
         "zantor-cli: no answer to 6 bursts of 0x00 at 19200 bit/s: is the board in boot mode (mode pins, FWE) and "
         "freshly reset, and are TX and RX crossed?\n"},
        {"bursts never answered, inquiry", "H8/3069F 25MHz", {"--answer-burst", "never"}, "Serial port error!",
         "zantor-cli: no answer to 6 bursts of 0x00 at 19200 bit/s: is the board in boot mode (mode pins, FWE) and "
         "freshly reset, and are TX and RX crossed?\n"},
        {"monitor silent", "SH/7706A", {"--silent-after", "0"}, "Serial port error!",
         "no answer to \"1\" at 115200 bit/s: is the board's monitor running, and are TX and RX crossed?"},
        {"new bit rate refused", "H8/3069F 25MHz", {"--fail-command", "3F:0x24"}, "Set rate error!",
         "zantor-cli: the chip refused the new bit rate: error 0x24, bit rate selection\n"},
        {"device selection refused", "H8/3069F 20MHz", {"--fail-command", "10"}, "Select device error!",
         "the chip refused the device selection: error 0x11, checksum"},
        {"erase refused", "H8/3069F 25MHz", {"--fail-command", "0x40"}, "Flush erase error!",
         "the chip answered the erase with 0x15 (NAK) where 0x06 (ACK) was due"},
        {"frame refused", "H8/3069F 20MHz", {"--nak-frame", "2"}, "Write data failed!",
         "the chip answered the programming frame at 0x000080 with 0x15 (NAK) where 0x06 (ACK) was due"},
    };
    for (const auto& c : cases) {
        // An empty option list is turned into "no chip" here, since Write would take it for a chip
        // without special behaviour. The short port name comes back in the message with /dev/ in
        // front.
        const CliRun run = c.simOptions.empty() ? Write(c.device, file.path, std::nullopt, "no-such-port-here")
                                                : Write(c.device, file.path, c.simOptions);
        ASSERT_FALSE(run.status.empty()) << c.what;
        EXPECT_EQ(run.status.back(), c.lastStatus) << c.what << ": " << Describe(run);
        EXPECT_EQ(run.exit, 1) << c.what;
        EXPECT_NE(run.errors.find(c.diagnostic), std::string::npos) << c.what << ": " << run.errors;
    }
}

// Ctrl-C must end the program at once whatever the job is waiting for, even
// while progress steps keep coming.
TEST_F(EndToEnd, CtrlCEndsTheJobWithinHalfASecondAtAnyStage) {
    // 32 KiB give the stages with pages and frames enough work to be still running when the signal
    // arrives.
    const SRecordFile file = MakeFile("long.mot", {{0x0, 32768}}, {"--srec-len=32"});
    const struct {
        const char* what;
        const char* device;
        std::vector<std::string> simOptions;
        std::string trigger;  // the status line after which the signal goes
        int signal;
    } cases[] = {
        {"boot program", "H8/3052F", {"--pace"}, "Writing program loading.....", SIGINT},
        {"inquiry erase", "H8/3069F 25MHz", {"--pace", "--erase-seconds", "20"}, "Writing program loading.....", SIGINT},
        {"monitor erase", "SH/7706A", {"--pace", "--erase-seconds", "20"}, "Flash erasing.....", SIGINT},
        {"pages", "SH/7145F", {"--pace"}, "Writing.....", SIGINT},
        {"frames", "H8/3069F 20MHz", {"--pace"}, "Writing.....", SIGINT},
        {"pages, SIGTERM", "H8/3068F", {"--pace"}, "Writing.....", SIGTERM},
    };
    for (const auto& c : cases) {
        std::vector<std::string> simArgs{"--device", c.device};
        simArgs.insert(simArgs.end(), c.simOptions.begin(), c.simOptions.end());
        test::SimChip sim = bench.StartChip(simArgs);
        // Without a port the program would fail at once and the loop below would wait for a status
        // line that cannot come.
        ASSERT_FALSE(sim.port.empty()) << c.what;
        // Started directly, because the test has to read status lines and send a signal while the
        // job is still running.
        ChildProcess cli({bench.Program(), "--port", sim.port, "--device", c.device, file.path}, "", Path("cli.err"));
        std::vector<std::string> seen;
        // Reads up to the trigger line. An empty result means that no further line came, and the
        // ASSERT ends the test there instead of looping for ever.
        while (seen.empty() || seen.back() != c.trigger) {
            seen.push_back(cli.ReadLine(20s));
            ASSERT_FALSE(seen.back().empty()) << c.what << ": no \"" << c.trigger << "\"";
        }
        // Well inside the stage: its first waits and steps are under way.
        std::this_thread::sleep_for(300ms);
        // Taken before the signal is sent, so the time measured includes its delivery.
        const auto sent = std::chrono::steady_clock::now();
        cli.Signal(c.signal);
        // The limit is ten times the half second allowed, so a program that is merely slow is
        // measured and reported with its real time.
        const int exit = cli.Wait(5s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        // 130 is 128 + 2, the number shells use for an end by SIGINT. It is expected for SIGTERM
        // too, where the same convention would give 143.
        EXPECT_EQ(exit, 130) << c.what;
        EXPECT_LT(took.count(), 500) << c.what;
        const std::string errors = ReadWholeFile(Path("cli.err"));
        EXPECT_NE(errors.find("zantor-cli: interrupted"), std::string::npos) << c.what << ": " << errors;
        // An interrupted job must not blame the line: a read cut short by the signal is no
        // unplugged adapter.
        EXPECT_EQ(errors.find("went away"), std::string::npos) << c.what << ": " << errors;
    }
}

// The file is read before the port opens, and may take long to read: Ctrl-C
// then ends the program as at any other stage, and the chip is never reached.
TEST_F(EndToEnd, CtrlCWhileTheFileIsReadEndsWithinHalfASecond) {
    // Some 50 MB of valid records, the whole image forty times over.
    const SRecordFile once = MakeFile("image.mot", {{0x0, kFlashSize}}, {"--srec-len=32"});
    const std::string body = ReadWholeFile(once.path);
    const std::string big = Path("big.mot");
    {
        // The block closes the stream, which writes out its last buffer before the program reads
        // the file.
        std::ofstream out(big, std::ios::binary);
        // The copies all cover the same addresses with the same data, so the file grows without
        // ceasing to be valid.
        for (int i = 0; i < 40; ++i) out << body;
    }
    for (const int signal : {SIGINT, SIGTERM}) {
        // Two seconds of waiting are enough: the signal goes out soon after the start, and a chip
        // that saw no host then ends with 3.
        test::SimChip sim = bench.StartChip({"--device", "H8/3069F 25MHz", "--wait", "2"});
        ASSERT_FALSE(sim.port.empty());
        ChildProcess cli({bench.Program(), "--port", sim.port, "--device", "H8/3069F 25MHz", big}, "", Path("cli.err"));
        // The device name comes first, the file is read next.
        ASSERT_EQ(cli.ReadLine(10s), "H8/3069F 25MHz");
        // The clock starts once the device name has been read, so starting the program does not
        // count against the half second.
        const auto sent = std::chrono::steady_clock::now();
        cli.Signal(signal);
        // Far longer than the limit, so that a program which first reads the file to its end is
        // seen to be too slow and not mistaken for one that hangs.
        const int exit = cli.Wait(60s);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        EXPECT_EQ(exit, 130) << strsignal(signal);
        EXPECT_LT(took.count(), 500) << strsignal(signal);
        EXPECT_NE(ReadWholeFile(Path("cli.err")).find("zantor-cli: interrupted"), std::string::npos);
        EXPECT_EQ(sim.Wait(10s), 3) << "the chip was reached: " << sim.Errors();
    }
    // Removed here because of its size; the small files can stay.
    fs::remove(big);
}

TEST_F(EndToEnd, CheckValidatesWithoutAPort) {
    // With pages of 256 bytes, 32 bytes from 0x1F0 reach 0x20F and touch pages 1 and 2, and
    // 0x7FF00 is the start of page 2047. That makes the three pages "1-2,2047". The address range
    // runs from the first byte used to the last and does not show the gap between the regions.
    const SRecordFile file = MakeFile("check.mot", {{0x1F0, 32}, {0x7FF00, 256}}, {"--srec-len=16"});
    EXPECT_EQ(bench.Run({"--check", file.path}, {}, 10s).exit, 0);
    const std::string out = ReadWholeFile(Path("cli.out"));
    EXPECT_NE(out.find("pages: 3 1-2,2047"), std::string::npos) << out;
    EXPECT_NE(out.find("0x001F0-0x7FFFF"), std::string::npos) << out;

    // The length byte 0x13 announces 19 bytes, but 4 follow it.
    WriteText(Path("bad.mot"), "S1130000FFFF\n");
    const CliRun bad = bench.Run({"--check", Path("bad.mot")}, {}, 10s);
    EXPECT_EQ(bad.exit, 1);
    // Standard output holds this one line and no device name, as no job was started; the place of
    // the error goes to standard error.
    EXPECT_EQ(ReadWholeFile(Path("cli.out")), "Ignore file format!\n");
    EXPECT_NE(bad.errors.find("bad.mot:1:"), std::string::npos);
}

TEST_F(EndToEnd, ListPortsPrintsThisMachinesPortsOneALine) {
    const CliRun run = bench.Run({"--list-ports"}, {}, 10s);
    EXPECT_EQ(run.exit, 0);
    // The expected lines come from the same functions the program is built on, so the test fits
    // any machine, with or without ports. What it checks is the printing: one line for each port,
    // in the same order. A port plugged in between the two calls would upset it.
    std::vector<std::string> expected;
    for (const PortInfo& port : ListSerialPorts()) expected.push_back(FormatPortLine(port));
    EXPECT_EQ(run.status, expected);
    // An empty list is not an error: the status stays 0, and the notice goes to standard error so
    // that a script reading standard output gets no lines.
    if (expected.empty()) EXPECT_EQ(run.errors, "zantor-cli: no serial ports found\n");
    else EXPECT_EQ(run.errors, "");
}

TEST_F(EndToEnd, WrongUsageExits2) {
    // Parsing alone is covered by the CliOptions tests; here the same kind of mistakes must reach
    // the user as status 2 and the usage text.
    const std::vector<std::vector<std::string>> usages = {
        {}, {"--port"}, {"--bogus", "x.mot"}, {"a.mot", "b.mot"}, {"--read-timeout", "0", "a.mot"},
        {"a.mot", "--check", "b.mot"}, {"--check", "a.mot", "b.mot"},
    };
    for (const auto& args : usages) {
        const CliRun run = bench.Run(args, {}, 10s);
        // The first case has no arguments, so args[0] would read past the end of the vector.
        const std::string what = args.empty() ? "nothing" : args[0] + " ...";
        EXPECT_EQ(run.exit, 2) << what;
        EXPECT_NE(run.errors.find("usage: zantor-cli"), std::string::npos) << what;
    }
}

}  // namespace
}  // namespace zantor
