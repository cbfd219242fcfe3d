#include "SimOptions.h"

#include "ChipProfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <string_view>

namespace zantor::sim {

namespace {

using Apply = std::string (*)(std::string_view value, SimOptions& options);

// Which families an option makes sense for; a fault that cannot happen on the
// chosen device is refused, so a test never passes by silently doing nothing.
enum FamilyMask : unsigned {
    kClassic = 1u << 0,
    kInquiry = 1u << 1,
    kMonitor = 1u << 2,
    kAny = kClassic | kInquiry | kMonitor,
};

struct OptionRow {
    std::string_view name;
    bool takesValue;
    unsigned families;
    Apply apply;
};

unsigned MaskOf(Family family) {
    switch (family) {
    case Family::Classic: return kClassic;
    case Family::Inquiry: return kInquiry;
    case Family::Monitor: return kMonitor;
    }
    return 0;
}

// Decimal, or hexadecimal with a 0x prefix.
std::optional<uint64_t> ParseNumber(std::string_view text, uint64_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max)
        return std::nullopt;
    return value;
}

std::string NotANumber(std::string_view value, uint64_t max) {
    return "'" + std::string(value) + "' is not a number from 0 to " + std::to_string(max);
}

template <typename T>
std::string Store(std::string_view value, uint64_t max, T& target) {
    const auto number = ParseNumber(value, max);
    if (!number) return NotANumber(value, max);
    target = static_cast<T>(*number);
    return {};
}

// "P:X" with P a page number and X a value up to `max`.
std::string StorePageValue(std::string_view value, uint64_t max,
                           std::map<unsigned, unsigned>& target) {
    const auto colon = value.find(':');
    if (colon == std::string_view::npos) return "'" + std::string(value) + "' is not PAGE:VALUE";
    const auto page = ParseNumber(value.substr(0, colon), 2047);
    const auto number = ParseNumber(value.substr(colon + 1), max);
    if (!page) return NotANumber(value.substr(0, colon), 2047) + " (page)";
    if (!number) return NotANumber(value.substr(colon + 1), max);
    target[static_cast<unsigned>(*page)] = static_cast<unsigned>(*number);
    return {};
}

std::string ApplyAnswerBurst(std::string_view value, SimOptions& options) {
    if (value == "never") {
        options.faults.answerBurst.reset();
        return {};
    }
    const auto number = ParseNumber(value, 1000000);
    if (!number || *number == 0) return "'" + std::string(value) + "' is neither 'never' nor a burst number from 1";
    options.faults.answerBurst = static_cast<unsigned>(*number);
    return {};
}

std::string ApplyStatusByte(std::string_view value, SimOptions& options) {
    std::map<unsigned, unsigned> parsed;
    if (auto error = StorePageValue(value, 0xFF, parsed); !error.empty()) return error;
    for (const auto& [page, byte] : parsed) options.faults.statusByte[page] = static_cast<uint8_t>(byte);
    return {};
}

std::string ApplyNakFrame(std::string_view value, SimOptions& options) {
    if (value == "end") {
        options.faults.nakEndFrame = true;
        return {};
    }
    const auto number = ParseNumber(value, 4096);
    if (!number || *number == 0) return "'" + std::string(value) + "' is neither 'end' nor a frame number from 1 to 4096";
    options.faults.nakFrame = static_cast<unsigned>(*number);
    return {};
}

// The command bytes a failure can be asked for. Written as on the wire in hex
// ("3F", "0x3F"); the decimal value ("63") is taken too. No bare string reads
// as a valid command both ways, so there is nothing to guess.
constexpr uint8_t kFailableCommands[] = {0x20, 0x10, 0x21, 0x11, 0x3F, 0x06, 0x25, 0x27, 0x40, 0x43};

bool IsFailable(uint64_t value) {
    for (uint8_t command : kFailableCommands)
        if (command == value) return true;
    return false;
}

std::string ApplyFailCommand(std::string_view value, SimOptions& options) {
    if (const auto colon = value.find(':'); colon != std::string_view::npos) {
        const auto code = ParseNumber(value.substr(colon + 1), 0xFF);
        if (!code) return NotANumber(value.substr(colon + 1), 0xFF) + " (error code)";
        options.faults.failCode = static_cast<uint8_t>(*code);
        value = value.substr(0, colon);
    }
    std::optional<uint64_t> chosen;
    if (const auto asGiven = ParseNumber(value, 0xFF); asGiven && IsFailable(*asGiven)) chosen = asGiven;
    uint64_t bareHex = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), bareHex, 16);
    if (!chosen && error == std::errc() && end == value.data() + value.size() && IsFailable(bareHex))
        chosen = bareHex;
    if (!chosen) return "'" + std::string(value) + "' is not one of the commands 20 10 21 11 3F 06 25 27 40 43";
    options.faults.failCommand = static_cast<uint8_t>(*chosen);
    return {};
}

// Hex byte pairs, blanks between them allowed: "80 01", "5B04000000000F".
std::string ApplySumAnswer(std::string_view value, SimOptions& options) {
    std::vector<uint8_t> bytes;
    std::string digits;
    for (const char c : value) {
        if (c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) digits = "x";
        digits += c;
    }
    const bool valid = !digits.empty() && digits.size() % 2 == 0 && digits.size() <= 128 &&
                       digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!valid) return "'" + std::string(value) + "' is not 1 to 64 bytes in hex";
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    options.faults.sumAnswer = std::move(bytes);
    return {};
}

std::string ApplyDevice(std::string_view value, SimOptions& options) {
    std::string why;
    options.device = FindDevice(value, &why);
    if (options.device) return {};
    std::string known;
    for (const auto& device : Devices()) known += (known.empty() ? "\"" : ", \"") + std::string(device.name) + "\"";
    return why + "; known: " + known + " and \"H8/3069F <clock>MHz\" up to 25 MHz";
}

// A chip that answers the inquiries from a profile file; the host opens
// the line at 9600 bit/s, as "auto <clock>MHz" does.
std::string ApplyProfile(std::string_view value, SimOptions& options) {
    std::string why;
    auto profile = ReadChipProfile(std::string(value), why);
    if (!profile) return why;
    options.device = DeviceProfile{"profile " + std::string(value), Family::Inquiry, 0, 1, 9600, std::move(profile)};
    return {};
}

std::string ApplyWait(std::string_view value, SimOptions& options) {
    const auto number = ParseNumber(value, 86400);
    if (!number || *number == 0) return "'" + std::string(value) + "' is not a number of seconds from 1 to 86400";
    options.wait = std::chrono::seconds(*number);
    return {};
}

std::string ApplyAdapter(std::string_view value, SimOptions& options) {
    options.adapter = FindAdapterModel(value);
    if (options.adapter) return {};
    return "unknown model '" + std::string(value) + "'; models: " + AdapterNames();
}

const OptionRow kOptions[] = {
    {"--device", true, kAny, ApplyDevice},
    {"--profile", true, kAny, ApplyProfile},
    {"--link", true, kAny, [](std::string_view v, SimOptions& o) { o.linkPath = v; return std::string(); }},
    {"--image", true, kAny, [](std::string_view v, SimOptions& o) { o.imagePath = v; return std::string(); }},
    {"--stats", true, kAny, [](std::string_view v, SimOptions& o) { o.statsPath = v; return std::string(); }},
    {"--pace", false, kAny, [](std::string_view, SimOptions& o) { o.pace = true; return std::string(); }},
    {"--wait", true, kAny, ApplyWait},
    {"--adapter", true, kAny, ApplyAdapter},
    {"--rfc2217", true, kAny,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFFFF, o.rfc2217Port.emplace()); }},
    {"--wired", true, kAny,
     [](std::string_view v, SimOptions& o) {
         std::string error;
         o.wiring = ParseBoardWiring(v, error);
         return error;
     }},
    {"--answer-burst", true, kClassic | kInquiry, ApplyAnswerBurst},
    {"--burst-answer", true, kClassic | kInquiry,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFF, o.faults.burstAnswer); }},
    {"--burst-double-zero", false, kClassic | kInquiry,
     [](std::string_view, SimOptions& o) { o.faults.burstDoubleZero = true; return std::string(); }},
    {"--u-answer", true, kClassic | kInquiry,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFF, o.faults.uAnswer.emplace()); }},
    {"--check-answer", true, kMonitor,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFF, o.faults.checkAnswer.emplace()); }},
    {"--accept-byte", true, kClassic,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFF, o.faults.acceptByte.emplace()); }},
    {"--silent-after", true, kAny,
     [](std::string_view v, SimOptions& o) { return Store(v, UINT32_MAX, o.faults.silentAfter.emplace()); }},
    {"--hangup-after", true, kAny,
     [](std::string_view v, SimOptions& o) { return Store(v, UINT32_MAX, o.faults.hangupAfter.emplace()); }},
    {"--status-byte", true, kClassic | kMonitor, ApplyStatusByte},
    {"--echo-change", true, kClassic | kMonitor,
     [](std::string_view v, SimOptions& o) { return StorePageValue(v, 255, o.faults.echoChange); }},
    {"--nak-frame", true, kInquiry, ApplyNakFrame},
    {"--fail-command", true, kInquiry, ApplyFailCommand},
    {"--program-unit", true, kInquiry,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFFFF, o.faults.programUnit); }},
    {"--erase-count", true, kMonitor,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFF, o.faults.eraseCount); }},
    {"--erase-runaway", false, kMonitor,
     [](std::string_view, SimOptions& o) { o.faults.eraseRunaway = true; return std::string(); }},
    {"--erase-seconds", true, kInquiry | kMonitor,
     [](std::string_view v, SimOptions& o) {
         uint64_t seconds = 0;
         if (auto error = Store(v, 60, seconds); !error.empty()) return error;
         o.faults.eraseTime = std::chrono::seconds(seconds);
         return std::string();
     }},
    {"--no-hd64f3069", false, kInquiry,
     [](std::string_view, SimOptions& o) { o.faults.withoutTargetDevice = true; return std::string(); }},
    {"--flash-corrupt", true, kInquiry,
     [](std::string_view v, SimOptions& o) { return Store(v, 0xFFFFFF, o.faults.flashCorrupt.emplace()); }},
    {"--sum-answer", true, kInquiry, ApplySumAnswer},
};

const OptionRow* FindOption(std::string_view name) {
    for (const auto& row : kOptions)
        if (row.name == name) return &row;
    return nullptr;
}

ParsedCommandLine Refuse(std::string error) {
    ParsedCommandLine parsed;
    parsed.outcome = ParsedCommandLine::Outcome::UsageError;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    // Asking for help is never a usage error, whatever else is on the line.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        parsed.outcome = ParsedCommandLine::Outcome::Help;
        return parsed;
    }
    std::set<const OptionRow*> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        std::string_view value;
        bool inlineValue = false;
        if (const auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            inlineValue = true;
        }
        const OptionRow* row = FindOption(arg);
        if (!row) return Refuse("unknown argument '" + args[i] + "'");
        if (row->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) return Refuse(std::string(arg) + " needs a value");
            value = args[++i];
        } else if (!row->takesValue && inlineValue) {
            return Refuse(std::string(arg) + " takes no value");
        }
        if (auto error = row->apply(value, parsed.options); !error.empty())
            return Refuse(std::string(arg) + ": " + error);
        given.insert(row);
    }
    if (!parsed.options.device) return Refuse("--device NAME is required");
    // The link would name a line that the network server holds open.
    if (parsed.options.rfc2217Port && !parsed.options.linkPath.empty())
        return Refuse("--link does not go with --rfc2217: the host opens the network port");
    // Only the network port carries the host's DTR and RTS to the simulator.
    if (parsed.options.wiring && !parsed.options.rfc2217Port)
        return Refuse("--wired needs --rfc2217: DTR and RTS reach the board only through the network port");
    for (const OptionRow* row : given) {
        if ((row->families & MaskOf(parsed.options.device->family)) == 0)
            return Refuse(std::string(row->name) + " does not apply to " + std::string(parsed.options.device->name) +
                          " (" + std::string(FamilyName(parsed.options.device->family)) + ")");
    }
    parsed.outcome = ParsedCommandLine::Outcome::Run;
    return parsed;
}

std::string UsageLine() {
    return "usage: zantor-sim --device NAME|--profile FILE [--link PATH] [--image FILE] [--stats FILE] [fault options] "
           "[--pace] [--adapter MODEL] [--wait SECONDS] [--rfc2217 PORT [--wired WIRING]]";
}

}  // namespace zantor::sim
