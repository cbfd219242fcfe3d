#include "CliOptions.h"

#include "SerialLine.h"

#include <cstdlib>
#include <filesystem>

namespace zantor {

const char* const kCliUsage =
    "usage: zantor-cli [-p|--port NAME]... [-d|--device NAME] [--read-timeout SECONDS]\n"
    "                  [--trace TRACEFILE] FILE\n"
    "       zantor-cli --check FILE | --list-devices | --list-ports | --help | --version\n";

const char* const kCliHelp =
    "Writes a Motorola S-record file into the flash of an H8 or SH microcontroller\n"
    "through its serial boot mode.\n"
    "\n"
    "  -p, --port NAME         serial port: com1 (= /dev/ttyS0), ttyUSB0 (= /dev/ttyUSB0)\n"
    "                          or a full path such as /dev/ttyACM0; given several\n"
    "                          times, writes the file into every board at once\n"
    "  -d, --device NAME       device type, exactly as --list-devices prints it;\n"
    "                          an H8/3069F on another crystal is \"H8/3069F <clock>MHz\"\n"
    "                          with the clock from 2 to 25 MHz and up to 4 decimals,\n"
    "                          e.g. \"H8/3069F 16MHz\" or \"H8/3069F 24.576MHz\"\n"
    "      --read-timeout S    how long to wait for the chip's answer (default 45 s,\n"
    "                          longer than the slowest flash erase)\n"
    "      --trace TRACEFILE   write every byte of the serial line to TRACEFILE, made\n"
    "                          afresh and flushed line by line: one line per run of\n"
    "                          bytes each way (-> to the chip, <- from it) in hex and\n"
    "                          ASCII with the time in microseconds, and the port's\n"
    "                          opens, closes, rate changes and waits that ended empty\n"
    "      --check FILE        load and validate FILE without touching a port: print\n"
    "                          the pages that would be written and the address range\n"
    "      --list-devices      the device types this program writes\n"
    "      --list-ports        the serial ports of this machine, one a line: the\n"
    "                          path, then what it is (USB maker and product,\n"
    "                          vendor:product id, serial number, by-id link);\n"
    "                          none found is said on standard error, exit 0\n"
    "      --help, --version\n"
    "\n"
    "Port and device default to zantor.ini (the window's settings: for an\n"
    "installed copy ~/.config/zantor/, else beside the executable, or\n"
    "~/.config/zantor/ when that folder is not writable), else com1 and\n"
    "H8/3052F; this program never writes that file.\n"
    "Classic devices need their boot program file (boot3052.bin, ...) beside the\n"
    "executable.\n"
    "\n"
    "The file (and a classic device's boot program) is read and checked before\n"
    "the port is opened: a file that is refused never reaches the chip.\n"
    "\n"
    "Every status text of the job goes to standard output, one per line; a\n"
    "progress bar goes to standard error when it is a terminal.\n"
    "\n"
    "With several ports, one job per port runs at the same time on the file,\n"
    "read and checked once. Each status line and message starts with its port\n"
    "(\"ttyUSB1: Writing.....\"), a terminal shows one progress line per port,\n"
    "and a table of every port's last status text and seconds ends the run.\n"
    "The exit status is 0 only when every board ended with \"Write data\n"
    "successed.\"; a failing board never stops the others; Ctrl-C stops them all.\n"
    "A port named twice is wrong usage.\n"
    "\n"
    "Exit status: 0 \"Write data successed.\", 1 any other ending, 2 wrong usage\n"
    "(an unknown device, a clock the chip cannot serve or a trace file that cannot\n"
    "be written among them), 130 stopped by Ctrl-C or SIGTERM: the job is ended at\n"
    "once and the port closed.\n";

namespace {

// The device behind a port name; links (such as /dev/serial/by-id/...)
// lead to the one they name, so that two names of one port are seen as one.
std::string PortDevice(const std::string& name) {
    const std::string path = DevicePathForPortName(name);
    std::error_code error;
    const auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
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
    // Each -p port's device, resolved once, beside options.ports.
    std::vector<std::string> portDevices;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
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
            const std::string device = PortDevice(text);
            for (std::size_t k = 0; k < options.ports.size(); ++k) {
                if (portDevices[k] == device) {
                    const std::string& earlier = options.ports[k];
                    error = "port " + text + (earlier == text ? "" : " (the same as " + earlier + ")") +
                            " named twice";
                    return false;
                }
            }
            options.ports.push_back(text);
            portDevices.push_back(device);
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
        } else if (arg == "--check") {
            if (!options.file.empty()) {
                error = "--check takes one file";
                return false;
            }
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
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            error = "unknown option " + arg;
            return false;
        } else {
            if (arg == "--") {
                if (++i >= args.size()) break;
            }
            if (!options.file.empty() || options.action != CliOptions::Action::Write) {
                error = "one file at a time";
                return false;
            }
            options.file = args[i];
        }
    }
    if (options.action == CliOptions::Action::Write && options.file.empty()) {
        error = "no S-record file named";
        return false;
    }
    return true;
}

}  // namespace zantor
