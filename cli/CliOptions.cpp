#include "CliOptions.h"

#include "FlashImage.h"
#include "SerialLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace zantor {

const char* const kCliUsage =
    "usage: zantor-cli [-p|--port NAME]... [-d|--device NAME] [--read-timeout SECONDS]\n"
    "                  [--trace TRACEFILE] [--verify[=sum|read]]\n"
    "                  [--before SEQUENCE] [--after SEQUENCE] [--address ADDR]\n"
    "                  [--report REPORTFILE] FILE\n"
    "       zantor-cli --info [-p NAME] [-d 'auto <clock>MHz'] [--chip C] [--clock-mode N]\n"
    "       zantor-cli --check FILE [-d NAME] [--address ADDR] | --list-devices | --list-ports | --help | --version\n";

const char* const kCliHelp =
    "Writes a program file into the flash of an H8 or SH microcontroller through\n"
    "its serial boot mode. FILE is Motorola S-records, Intel HEX or a 32-bit SH or\n"
    "H8/300 ELF executable (its PT_LOAD segments at their load addresses), told\n"
    "apart by their content, or with --address a raw binary image.\n"
    "\n"
    "  -p, --port NAME         serial port: com1 (= /dev/ttyS0), ttyUSB0 (= /dev/ttyUSB0)\n"
    "                          or, when the name holds a slash, the path as given:\n"
    "                          /dev/ttyACM0, ./chip; a port served on the network\n"
    "                          (RFC 2217, e.g. by ser2net) as rfc2217://HOST:PORT,\n"
    "                          an IPv6 host in brackets; given several times, writes\n"
    "                          the file into every board at once\n"
    "  -d, --device NAME       device type, exactly as --list-devices prints it;\n"
    "                          an H8/3069F on another crystal is \"H8/3069F <clock>MHz\"\n"
    "                          with the clock from 2 to 25 MHz and up to 4 decimals,\n"
    "                          e.g. \"H8/3069F 16MHz\" or \"H8/3069F 24.576MHz\";\n"
    "                          any other chip of that boot mode (H8S, H8SX, SH-2\n"
    "                          with flash and an inquiry/selection boot mode) is\n"
    "                          \"auto <clock>MHz\" with its input clock (crystal or\n"
    "                          external) from 1 to 100 MHz: the chip is asked what\n"
    "                          it is, the file checked against its user areas\n"
    "                          before its flash is erased; try --info first\n"
    "      --read-timeout S    how long to wait for the chip's answer (default 45 s,\n"
    "                          longer than the slowest flash erase)\n"
    "      --trace TRACEFILE   write every byte of the serial line to TRACEFILE, made\n"
    "                          afresh and flushed line by line: one line per run of\n"
    "                          bytes each way (-> to the chip, <- from it) in hex and\n"
    "                          ASCII with the time in microseconds, and the port's\n"
    "                          opens, closes, rate changes and empty waits; a\n"
    "                          regular file, never standard output or standard\n"
    "                          error, and never a file or port the job reads\n"
    "      --verify[=MODE]     H8/3069F: check the flash once written. sum (the\n"
    "                          default): the chip's own sum of its whole flash\n"
    "                          against the image's (0xFF where the file has no\n"
    "                          page); read: every written page read back and\n"
    "                          compared, about as long again as the writing.\n"
    "                          A difference ends with \"Verify error!\" and the\n"
    "                          sums, or the first differing address and both\n"
    "                          bytes, on standard error. Other devices cannot\n"
    "                          read back (their page echo already checks what\n"
    "                          the chip received): wrong usage\n"
    "      --before SEQUENCE   drive the adapter's DTR and RTS once the port is open,\n"
    "                          before the first byte: to reset a board into its\n"
    "                          boot mode without touching it\n"
    "      --after SEQUENCE    the same once the job has ended, also after a\n"
    "                          failure, but not after Ctrl-C: to start the new\n"
    "                          program, or to hold the chip in reset (not on a\n"
    "                          network port, whose lines end with the connection).\n"
    "                          Should it fail, the exit status is 1.\n"
    "                          SEQUENCE is a recipe for DTR wired to RES# and RTS\n"
    "                          to the mode pin (MD or FWE): reset-into-boot (hold\n"
    "                          the mode pin, pulse reset, wait for the chip), run\n"
    "                          (release the mode pin, pulse reset), hold (keep the\n"
    "                          chip in reset); asserted DTR is reset, asserted RTS\n"
    "                          boot mode. Behind inverting drivers the same with\n"
    "                          -inverted: reset-into-boot-inverted, run-inverted,\n"
    "                          hold-inverted. Or steps as esptool takes them,\n"
    "                          joined by |: D1/D0 and R1/R0 assert/deassert DTR\n"
    "                          and RTS, W<seconds> waits (at most 5 s a step, 10 s\n"
    "                          in all), e.g. 'R1|D1|W0.1|D0|W0.05'. A port without\n"
    "                          DTR and RTS (a pseudo-terminal) refuses a sequence\n"
    "                          before any byte: \"this port has no DTR/RTS lines\",\n"
    "                          exit 1. Once a sequence has set them, the lines stay\n"
    "                          as it left them when the port closes\n"
    "      --info              ask the chip (\"auto <clock>MHz\") what it is and print\n"
    "                          it: device code and name, clock modes, ratios and\n"
    "                          frequency ranges per clock type, the ratios and bit\n"
    "                          rate chosen at the clock named, user boot areas, user\n"
    "                          areas, erase blocks and programming unit; nothing is\n"
    "                          erased or written. Exit 0 once the chip answered all\n"
    "      --chip CODE_OR_NAME which device of a chip that lists several (auto only)\n"
    "      --clock-mode N      which clock mode to select (auto only; default: the\n"
    "                          first the chip lists)\n"
    "      --rate N|max        auto only: the bit rate to write at instead of the\n"
    "                          highest standard one up to 115200; N is checked\n"
    "                          against the chip's 4 % rule before it is asked for\n"
    "                          (refused with the nearest rates that pass); max is\n"
    "                          the fastest of 1000000, 921600, 500000, 460800,\n"
    "                          250000 and 230400 within 1 % at the chip, else the\n"
    "                          default\n"
    "      --address ADDR      FILE is a raw binary image (objcopy -O binary) to\n"
    "                          write from ADDR on (0x1000 or 4096), as esptool and\n"
    "                          stm32flash -S take it; refused for a file of the\n"
    "                          other formats, which hold their own addresses\n"
    "      --report REPORTFILE append one JSON line per board to REPORTFILE when its\n"
    "                          job ends, also on failure and Ctrl-C (JSON Lines:\n"
    "                          time, host, port, device, file, format, SHA-256,\n"
    "                          bytes, verify, seconds, status, exit); one write\n"
    "                          each, so several programs may share the file\n"
    "      --check FILE        load and validate FILE without touching a port: print\n"
    "                          its format, each address range with its byte count,\n"
    "                          the pages that would be written and the whole range;\n"
    "                          with -d, as that device's image holds it (512 KiB,\n"
    "                          16 MiB for an auto name)\n"
    "      --list-devices      the device types this program writes\n"
    "      --list-ports        the serial ports of this machine, one a line: the\n"
    "                          path, then what it is (USB maker and product,\n"
    "                          vendor:product id, serial number, by-id link);\n"
    "                          none found is said on standard error, exit 0;\n"
    "                          network ports are not listed\n"
    "      --help, --version\n"
    "\n"
    "A long option takes its value also as --port=NAME, a short one as -pNAME.\n"
    "\n"
    "Port and device default to zantor.ini (the window's settings: for an\n"
    "installed copy ~/.config/zantor/, else beside the executable, or\n"
    "~/.config/zantor/ when that folder is not writable), else com1 and\n"
    "H8/3052F; this program never writes that file.\n"
    "Classic devices need their boot program file (boot3052.bin, ...) beside the\n"
    "executable.\n"
    "\n"
    "The file (and a classic device's boot program) is read and checked before\n"
    "the port is opened: a file that is refused never reaches the chip. It must\n"
    "be a regular file (not a device or a FIFO), and a line longer than any\n"
    "record ends the reading there.\n"
    "\n"
    "Every status text of the job goes to standard output, one per line; a\n"
    "progress bar goes to standard error when it is a terminal. Should either\n"
    "stream fail or its reader go away, what cannot be printed is dropped: the\n"
    "chip is still written to the end, and the exit status tells how it ended.\n"
    "\n"
    "The terminal this program runs in and its own standard streams are never\n"
    "taken for a port: they are refused as a port that cannot be opened. A port\n"
    "gets back the modes it had (echo, line editing, ...) when it is closed; its\n"
    "rate stays as the job left it.\n"
    "\n"
    "With several ports, one job per port runs at the same time on the file,\n"
    "read and checked once. Each status line and message starts with its port\n"
    "(\"ttyUSB1: Writing.....\"), a terminal shows one progress line per port,\n"
    "and a table of every port's last status text and seconds ends the run.\n"
    "--before and --after apply to every port: the boards reset at once.\n"
    "The exit status is 0 only when every board ended with \"Write data\n"
    "successed.\"; a failing board never stops the others; Ctrl-C stops them all.\n"
    "A port named twice is wrong usage.\n"
    "\n"
    "Exit status: 0 \"Write data successed.\", 1 any other ending, 2 wrong usage\n"
    "(an unknown device, a clock the chip cannot serve, a port name that cannot\n"
    "be one, or a trace file that cannot be written, is no regular file, is\n"
    "standard output or standard error, or is a file the job reads, among them),\n"
    "130 stopped by Ctrl-C or SIGTERM at any stage, the reading of\n"
    "the file too: the job is ended at once and the port closed.\n";

namespace {

// Where a port name leads: the device behind it (links such as
// /dev/serial/by-id/... lead to the one they name), or every address a
// network port's host resolves to, so that two names of one port are one.
std::vector<std::string> PortKeys(const std::string& name) {
    if (IsNetworkPortName(name)) return NetworkPortAddresses(name);
    const std::string path = DevicePathForPortName(name);
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return {error ? path : resolved.string()};
}

// The usage error for a port named twice, however spelt; empty when none is.
std::string PortNamedTwice(const std::vector<std::string>& ports) {
    if (ports.size() < 2) return {};
    std::vector<std::vector<std::string>> keys;
    for (const std::string& port : ports) keys.push_back(PortKeys(port));
    for (std::size_t later = 1; later < ports.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const bool same = std::ranges::any_of(keys[later], [&](const std::string& key) {
                return std::ranges::find(keys[earlier], key) != keys[earlier].end();
            });
            if (!same) continue;
            const std::string& first = ports[earlier];
            const std::string& second = ports[later];
            return "port " + second + (first == second ? "" : " (the same as " + first + ")") + " named twice";
        }
    }
    return {};
}

bool ParseSeconds(const std::string& text, std::chrono::milliseconds& out) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 3600) return false;
    out = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    return true;
}

}  // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error) {
    bool sawAction = false;
    auto setAction = [&](CliOptions::Action action) {
        if (sawAction) return false;
        sawAction = true;
        options.action = action;
        return true;
    };
    // The option that chose an action other than writing, for messages.
    std::string actionOption;
    // Set by a --verify without "=": a mode given after it as a word is a file.
    std::size_t verifyWithoutMode = SIZE_MAX;
    std::size_t fileIndex = SIZE_MAX;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // As GNU tools take them: --port=NAME, and -pNAME for a short option.
        std::string arg = args[i];
        std::optional<std::string> attached;
        if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
            attached = arg.substr(arg.find('=') + 1);
            arg.resize(arg.find('='));
        } else if (arg.size() > 2 && (arg.starts_with("-p") || arg.starts_with("-d"))) {
            attached = arg.substr(2);
            arg.resize(2);
        }
        const bool takesValue = arg == "-p" || arg == "--port" || arg == "-d" || arg == "--device" ||
                                arg == "--trace" || arg == "--read-timeout" || arg == "--check" ||
                                arg == "--before" || arg == "--after" || arg == "--chip" ||
                                arg == "--clock-mode" || arg == "--rate" || arg == "--address" || arg == "--report";
        // --verify takes its mode only attached: --verify FILE stays a file.
        if (attached && !takesValue && arg != "--verify") {
            const bool known = arg == "--info" || arg == "--list-devices" || arg == "--list-ports" || arg == "--help" || arg == "--version";
            error = known ? arg + " takes no value" : "unknown option " + args[i];
            return false;
        }
        auto value = [&](std::string& out) {
            if (attached) {
                out = *attached;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "-p" || arg == "--port") {
            if (!value(text)) return false;
            if (text.empty()) {
                error = arg + " needs a port name, not an empty one";
                return false;
            }
            if (IsNetworkPortName(text)) {
                error = NetworkPortNameError(text);
                if (!error.empty()) return false;
            }
            options.ports.push_back(text);
        } else if (arg == "-d" || arg == "--device") {
            if (!value(text)) return false;
            options.device = text;
        } else if (arg == "--trace") {
            if (!value(text)) return false;
            if (text.empty()) {
                error = "--trace needs a file name";
                return false;
            }
            options.tracePath = text;
        } else if (arg == "--read-timeout") {
            std::chrono::milliseconds timeout{};
            if (!value(text)) return false;
            if (!ParseSeconds(text, timeout)) {
                error = "--read-timeout takes seconds, above 0 and at most 3600";
                return false;
            }
            options.readTimeout = timeout;
        } else if (arg == "--before" || arg == "--after") {
            if (!value(text)) return false;
            const auto sequence = ParseModemSequence(text, error);
            if (!sequence) {
                error = arg + ": " + error;
                return false;
            }
            (arg == "--before" ? options.lines.before : options.lines.after) = *sequence;
        } else if (arg == "--address") {
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long long address = std::strtoull(text.c_str(), &end, 0);
            // The device may come from zantor.ini: its own image's end is the loader's to name.
            if (text.empty() || text[0] == '-' || *end != '\0' || address >= FlashImage::kWideReach) {
                error = "--address takes an address from 0 to 0xFFFFFF (to 0x7FFFF but for \"auto <clock>MHz\"), not \"" +
                        text + "\"";
                return false;
            }
            options.binaryAddress = static_cast<uint32_t>(address);
        } else if (arg == "--report") {
            if (!value(text)) return false;
            if (text.empty()) {
                error = "--report needs a file name";
                return false;
            }
            options.reportPath = text;
        } else if (arg == "--verify") {
            if (!attached) verifyWithoutMode = i;
            const std::string mode = attached.value_or("sum");
            if (mode == "sum") {
                options.verify = VerifyMode::Sum;
            } else if (mode == "read") {
                options.verify = VerifyMode::Read;
            } else {
                error = "--verify takes sum or read, not \"" + mode + "\"";
                return false;
            }
        } else if (arg == "--chip") {
            if (!value(options.chip)) return false;
            if (options.chip.empty()) {
                error = "--chip needs a device code or product name";
                return false;
            }
        } else if (arg == "--clock-mode") {
            if (!value(text)) return false;
            char* end = nullptr;
            const long mode = std::strtol(text.c_str(), &end, 0);
            if (text.empty() || *end != '\0' || mode < 0 || mode > 255) {
                error = "--clock-mode takes a mode from 0 to 255, not \"" + text + "\"";
                return false;
            }
            options.clockMode = static_cast<uint8_t>(mode);
        } else if (arg == "--rate") {
            if (!value(text)) return false;
            char* end = nullptr;
            const unsigned long rate = text == "max" ? 0 : std::strtoul(text.c_str(), &end, 10);
            if (text != "max" && (text.empty() || *end != '\0' || rate < 300 || rate > 6'553'500)) {
                error = "--rate takes bit/s from 300 to 6553500, or max, not \"" + text + "\"";
                return false;
            }
            options.maxRate = text == "max";
            options.rate = static_cast<uint32_t>(rate);
        } else if (arg == "--info") {
            if (!setAction(CliOptions::Action::Info)) {
                error = "--info goes with no other action";
                return false;
            }
            actionOption = arg;
        } else if (arg == "--check") {
            if (!options.file.empty()) {
                error = "--check takes one file";
                return false;
            }
            actionOption = arg;
            if (!setAction(CliOptions::Action::Check) || !value(options.file)) {
                error = error.empty() ? "only one of --check, --list-devices, --list-ports, --help, --version" : error;
                return false;
            }
        } else if (arg == "--list-devices" || arg == "--list-ports" || arg == "--help" || arg == "-h" ||
                   arg == "--version") {
            const auto action = arg == "--list-devices" ? CliOptions::Action::ListDevices
                                : arg == "--list-ports" ? CliOptions::Action::ListPorts
                                : arg == "--version"    ? CliOptions::Action::Version
                                                        : CliOptions::Action::Help;
            if (!setAction(action)) {
                error = "only one of --check, --list-devices, --list-ports, --help, --version";
                return false;
            }
            if (!options.file.empty()) {
                error = arg + " takes no file";
                return false;
            }
            actionOption = arg;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            error = "unknown option " + arg;
            return false;
        } else {
            if (arg == "--") {
                if (++i >= args.size()) break;
            }
            if (options.action != CliOptions::Action::Write) {
                error = actionOption + (options.action == CliOptions::Action::Check ? " takes one file" : " takes no file");
                return false;
            }
            if (!options.file.empty()) {
                // "--verify read f.mot": the mode was taken for the file.
                if (fileIndex == verifyWithoutMode + 1 && (options.file == "sum" || options.file == "read"))
                    error = "--verify takes its mode after \"=\": --verify=" + options.file;
                else
                    error = "one file at a time, not both " + options.file + " and " + args[i];
                return false;
            }
            options.file = args[i];
            fileIndex = i;
        }
    }
    error = PortNamedTwice(options.ports);
    if (!error.empty()) return false;
    if (options.action == CliOptions::Action::Info && !options.file.empty()) {
        error = "--info asks the chip and writes no file";
        return false;
    }
    if (options.action == CliOptions::Action::Write && options.file.empty()) {
        error = "no program file named";
        return false;
    }
    return true;
}

}  // namespace zantor
