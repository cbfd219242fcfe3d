// Makes the seed corpora of the fuzz targets, or checks the committed ones.
//
//   fuzz_seeds write DIR   writes DIR/<target>/<seed> (and drops other files there)
//   fuzz_seeds check DIR   fails unless DIR holds exactly these seeds, every
//                          job seed ends as it should, and the job checks
//                          catch a run that was tampered with
//
// The job seeds are worth little once the host's protocol moves on: a good
// chip's answers that no longer make the job succeed only cover its first
// steps. Checking them keeps that from going unnoticed.
#include "SRecordLoader.h"
#include "TelnetFilter.h"
#include "ChipDialogueHarness.h"
#include "WriteJobHarness.h"
#include "inquiry/InquiryFamily.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace zantor;
using namespace zantor::fuzz;

using Bytes = std::vector<uint8_t>;

struct Seed {
    std::string target;
    std::string name;
    Bytes bytes;
    // Job seeds: the final text the job must show; loader seeds: whether it loads.
    std::optional<std::string> finalText;
    std::optional<bool> loads;
    bool chip = false;  // a seed of the self-describing chip's job
};

Bytes FromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Slug(const char* name) {
    std::string slug;
    for (const char* c = name; *c; ++c) slug += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return slug;
}

std::vector<Seed> LoaderSeeds() {
    const auto rec = [](char type, uint32_t address, Bytes data) { return SRecordLine(type, address, data); };
    const Bytes sixteen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string lower = rec('3', 0x00040000, sixteen);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower[0] = 'S';  // the type letter stays upper case
    std::string badSum = rec('1', 0x0000, sixteen);
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const std::string longLine = rec('1', 0x0200, sixteen) + std::string(1100, ' ') + "X";

    const auto seed = [](std::string name, std::string text, bool loads) {
        return Seed{"fuzz_srecord_loader", std::move(name), FromText(text), std::nullopt, loads};
    };
    return {
        seed("fixed.mot", FixedSRecordText(), true),
        seed("s1-lf.mot", rec('0', 0, {'h', 'i'}) + "\n" + rec('1', 0x0000, sixteen) + "\n" + rec('9', 0, {}) + "\n",
             true),
        seed("s2-lone-cr.mot", rec('2', 0x01FF0, sixteen) + "\r" + rec('2', 0x7FFF8, sixteen) + "\r" +
                                   rec('8', 0, {}) + "\r", true),
        seed("s3-lower-blanks.mot", lower + " \t\r\n" + rec('5', 1, {}) + "\r\n" + rec('7', 0, {}) + "\r\n", true),
        seed("overlap-outside-empty.mot", rec('1', 0x0100, sixteen) + "\r\n" + rec('1', 0x0108, sixteen) + "\r\n" +
                                              rec('3', 0x00100000, sixteen) + "\r\n" + rec('1', 0x0400, {}) + "\r\n",
             true),
        seed("ctrl-z.mot", rec('1', 0x0000, sixteen) + "\r\n\x1A" + "junk after the end\r\n", true),
        seed("bad-checksum.mot", rec('0', 0, {}) + "\r\n" + badSum + "\r\n", false),
        seed("bad-count.mot", "S1130000000102\r\n", false),
        seed("not-a-record.mot", rec('1', 0, sixteen) + "\r\n\r\nS4030000FC\r\n", false),
        seed("long-line.mot", longLine + "\r\n", false),
        seed("no-data.mot", rec('0', 0, {}) + "\r\n" + rec('9', 0, {}) + "\r\n", false),
        seed("outside-only.mot", rec('3', 0x00080000, sixteen) + "\r\n" + rec('7', 0, {}) + "\r\n", false),
    };
}

std::vector<Seed> SettingsSeeds() {
    const auto seed = [](std::string name, std::string text) {
        return Seed{"fuzz_settings", std::move(name), FromText(text), std::nullopt, std::nullopt};
    };
    return {
        seed("default.ini", "[Port]\r\ncom1\r\n[Processor]\r\nH8/3052F\r\n"),
        seed("lf.ini", "[Port]\nttyUSB0\n[Processor]\nH8/3069F 25MHz\n"),
        seed("header-last.ini", "[Processor]\r\nSH/7706A\r\n[Port]"),
        seed("port-is-header.ini", "[Port]\r\n[Processor]\r\nH8/3068F\r\n"),
        seed("ctrl-z.ini", std::string("[Port]\r\n/dev/ttyS3\r\n\x1A[Processor]\r\nSH/7045F\r\n")),
        // A report section alone: its file must stay out of the four lines.
        seed("report-section.ini", "[Report]\n[r] 26%MH"),
        seed("noise.ini", "; kept\r\n[port]\r\nlower\r\n [Port]\r\n\r\r[Port]\r\ncom2\r\n\r\n"),
        seed("two-values.bin", "\x04" "com3H8/3069F 20MHz"),
    };
}

std::vector<Seed> JobSeeds() {
    std::vector<Seed> seeds;
    const auto add = [&seeds](std::string name, Bytes bytes, std::string finalText) {
        seeds.push_back({"fuzz_write_job", std::move(name), std::move(bytes), std::move(finalText), std::nullopt});
    };
    for (std::size_t index = 0; index < MenuDevices(); ++index) {
        const DeviceRow& device = WritableDevices()[index];
        const std::string slug = std::to_string(index) + "-" + Slug(device.name);
        Bytes good{static_cast<uint8_t>(index)};
        const Bytes answers = GoodAnswers(device);
        good.insert(good.end(), answers.begin(), answers.end());
        add("good-" + slug, good, "Write data successed.");

        // Cut in the middle of the pages: the chip went away.
        const std::size_t pagesStart = good.size() - (device.family == &kInquiryFamily
                                                          ? 2 * FixedPages().size() + 1
                                                          : 257 * FixedPages().size());
        add("cut-" + slug, Bytes(good.begin(), good.begin() + static_cast<long>(pagesStart + 3)),
            "Write data failed!");

        // The last page or the end frame refused.
        Bytes refused = good;
        refused.back() = device.family == &kInquiryFamily ? 0x15 : 0x45;
        add("refused-" + slug, refused, device.family == &kInquiryFamily ? "Write data failed!" : "Write data failed![69]");
    }
    // An echo that differs from the page sent, on a classic chip and on the monitor.
    for (const char* name : {"H8/3052F", "SH/7706A"}) {
        std::size_t index = 0;
        while (std::string(WritableDevices()[index].name) != name) ++index;
        Bytes bytes{static_cast<uint8_t>(index)};
        const Bytes answers = GoodAnswers(*FindWritableDevice(name));
        bytes.insert(bytes.end(), answers.begin(), answers.end());
        const std::size_t firstEcho = bytes.size() - 257 * FixedPages().size();
        const uint8_t sent = bytes[firstEcho + 5];
        bytes[firstEcho + 5] = static_cast<uint8_t>(sent ^ 0x20);
        add("echo-" + std::to_string(index) + "-" + Slug(name), bytes,
            "Write data failed![" + std::to_string(sent) + ":" + std::to_string(sent ^ 0x20) + "]");
    }
    // Verify after writing on the H8/3069F: both modes on a good chip, a sum
    // that differs or is refused, a read-back answer that differs or claims
    // another size.
    {
        const std::size_t index = 1;
        const DeviceRow& device = WritableDevices()[index];
        const std::string slug = std::to_string(index) + "-" + Slug(device.name);
        const auto answers = [&](VerifyMode verify) {
            Bytes bytes{PickByte(index, verify)};
            const Bytes good = GoodAnswers(device, verify);
            bytes.insert(bytes.end(), good.begin(), good.end());
            return bytes;
        };
        add("verify-sum-" + slug, answers(VerifyMode::Sum), "Write data successed.");
        add("verify-read-" + slug, answers(VerifyMode::Read), "Write data successed.");

        Bytes sumDiffers = answers(VerifyMode::Sum);
        ++sumDiffers[sumDiffers.size() - 2];  // the sum's low byte, and its checksum to match
        --sumDiffers.back();
        add("verify-sum-differs-" + slug, sumDiffers, "Verify error!");

        Bytes sumRefused = answers(VerifyMode::Sum);
        sumRefused.resize(sumRefused.size() - 7);
        sumRefused.insert(sumRefused.end(), {0x80, 0x01});
        add("verify-sum-refused-" + slug, sumRefused, "Verify error!");

        // The last run is page 0x7FF alone: 52, size, 256 bytes, checksum.
        Bytes readDiffers = answers(VerifyMode::Read);
        ++readDiffers[readDiffers.size() - 2];
        --readDiffers.back();
        add("verify-read-differs-" + slug, readDiffers, "Verify error!");

        Bytes readSize = answers(VerifyMode::Read);
        readSize[readSize.size() - 256 - 1 - 2] ^= 0x02;  // 0x100 bytes claimed as 0x300
        add("verify-read-size-" + slug, readSize, "Verify error!");
    }
    // The chip refusing the handshake, and one that never answers.
    add("no-handshake-5-H8_3052F", {5, 0x00, 0x55}, "Serial port error!");
    add("silent-0-H8_3069F_20MHz", {0}, "Serial port error!");
    return seeds;
}

// Chips that describe themselves: good ones of each layout, and ones the job
// must stop at before the erase, or at it.
std::vector<Seed> ChipSeeds() {
    FuzzChip sh7058;
    sh7058.pick = ChipPick(VerifyMode::Sum, 1);  // 10 MHz
    sh7058.devices = {{"7058", "HD64F7058"}};
    sh7058.modes = {0};
    sh7058.clocks = {{{8, 4}, 2000, 8000}, {{4, 2}, 1000, 4000}};
    sh7058.userAreas = {{0x0, 0xFFFFF}};
    sh7058.blocks = {{0x0, 0x7FFF}, {0x8000, 0xFFFFF}};
    sh7058.unit = 128;

    FuzzChip twoAreas = sh7058;
    twoAreas.pick = ChipPick(VerifyMode::Read, 3);  // 16 MHz
    twoAreas.devices = {{"2426", "HD64F2426"}};
    twoAreas.countedModes = false;
    twoAreas.modes = {0, 1};
    twoAreas.clocks = {{{4, 2}, 1600, 3300}, {{2, 1}, 800, 3300}};
    twoAreas.userBootAreas = {{0x0, 0x3FFF}};
    twoAreas.userAreas = {{0x80000, 0xFFFFF}, {0x0, 0x7FFFF}};
    twoAreas.unit = 256;

    FuzzChip twoDevices = sh7058;
    twoDevices.pick = ChipPick(VerifyMode::None, 4, 2);  // 20 MHz, --chip HD64F7058
    twoDevices.devices = {{"7125", "R5F71253"}, {"7058", "HD64F7058"}};
    twoDevices.clocks = {{{2, 1}, 1000, 5000}, {{-2, 1}, 1000, 4000}};

    FuzzChip small = sh7058;
    small.userAreas = {{0x0, 0x7FFFF}};
    FuzzChip fast = sh7058;
    fast.pick = ChipPick(VerifyMode::Sum, 5);  // 25 MHz: x4 runs past 80 MHz
    FuzzChip eraseRefused = sh7058;
    eraseRefused.behaviour = Bytes(12, 0);  // 20 10 21 11 22 23 3F 06 24 25 26 27 answered right
    eraseRefused.behaviour.insert(eraseRefused.behaviour.end(), {1, 0x51});
    FuzzChip badUnit = sh7058;
    badUnit.behaviour = Bytes(11, 0);
    badUnit.behaviour.push_back(1);  // 27's checksum off by one

    const auto seed = [](const char* name, const FuzzChip& described, const char* finalText) {
        return Seed{"fuzz_chip_dialogue", name, Encode(described), std::string(finalText), std::nullopt, true};
    };
    return {
        seed("good-1mb-sum", sh7058, "Write data successed."),
        seed("good-two-areas-256-read", twoAreas, "Write data successed."),
        seed("good-two-devices-divisor", twoDevices, "Write data successed."),
        seed("outside-512k", small, "File outside the flash!"),
        seed("no-ratio-fits", fast, "Set rate clock error!"),
        seed("erase-refused", eraseRefused, "Flush erase error!"),
        seed("unit-checksum", badUnit, "Query page size error!"),
    };
}

// What an RFC 2217 server says at connect and between data bytes.
std::vector<Seed> TelnetSeeds() {
    using namespace telnet;
    const auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const auto seed = [](const char* name, Bytes bytes) { return Seed{"fuzz_telnet_filter", name, std::move(bytes), {}, {}}; };
    Bytes tooLong = Subnegotiation(kComPortOption, Bytes(TelnetFilter::kMaxSubnegotiation + 1, kIac));
    return {
        seed("negotiation", cat({Negotiation(kDo, kBinary), Negotiation(kWill, kBinary), Negotiation(kDo, kComPortOption),
                                 Negotiation(kWill, 3), Negotiation(kDont, 1)})),
        seed("answers-between-data", cat({{0x55, kIac, kIac}, Subnegotiation(kComPortOption, Bytes{101, 0, 1, 0xC2, 0}),
                                          {0xAA}, Subnegotiation(kComPortOption, Bytes{112, 3}), {0x0D, 0x00}})),
        seed("cut-subnegotiation", cat({{kIac, kSb, kComPortOption, 107, 0x30}, Negotiation(kWill, 1), {'x'}})),
        seed("too-long", cat({tooLong, {'y', kIac, 241}})),
    };
}

std::vector<Seed> AllSeeds() {
    std::vector<Seed> all;
    for (auto part : {LoaderSeeds(), SettingsSeeds(), JobSeeds(), ChipSeeds(), TelnetSeeds()}) all.insert(all.end(), part.begin(), part.end());
    return all;
}

int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_seeds: %s\n", what.c_str());
    ++failures;
}

// Exchanges after the pages: the verify's, when one was asked for.
std::size_t VerifyTail(const JobRecord& r) {
    if (r.device->family != &kInquiryFamily) return 0;
    return VerifyExchanges(r.verify, 0).size();
}

// The job checks must not pass a run that differs from a good one in any of
// these ways; each returns false when the change does not apply.
void CheckTamperingCaught(const Seed& seed, const JobRecord& good) {
    const std::vector<std::pair<const char*, std::function<bool(JobRecord&)>>> changes = {
        {"last answer byte dropped",
         [](JobRecord& r) {
             r.transcript.back().bytes.pop_back();
             return true;
         }},
        {"one page byte changed in what the host wrote",
         [](JobRecord& r) {
             r.transcript[r.transcript.size() - VerifyTail(r) - 4].bytes[7] ^= 1;
             return true;
         }},
        {"two page exchanges swapped",
         [](JobRecord& r) {
             // Inquiry runs end with the end frame: swap the two frames before it.
             const std::size_t n =
                 r.transcript.size() - VerifyTail(r) - (r.device->family == &kInquiryFamily ? 2 : 0);
             std::swap(r.transcript[n - 4], r.transcript[n - 2]);
             std::swap(r.transcript[n - 3], r.transcript[n - 1]);
             return true;
         }},
        {"a byte written after the last page",
         [](JobRecord& r) {
             r.transcript.push_back({Exchange::HostWrote, r.transcript.back().rate, {0x00}});
             return true;
         }},
        {"pages at the opening rate",
         [](JobRecord& r) {
             if (r.device->rateMultiplier == 1) return false;
             for (Exchange& exchange : r.transcript) exchange.rate = r.device->openRate;
             return true;
         }},
        {"one byte of the verify's answer changed",
         [](JobRecord& r) {
             if (VerifyTail(r) == 0) return false;
             r.transcript.back().bytes[3] ^= 1;
             return true;
         }},
        {"the verify left out",
         [](JobRecord& r) {
             if (VerifyTail(r) == 0) return false;
             r.transcript.resize(r.transcript.size() - VerifyTail(r));
             return true;
         }},
        {"a second final text",
         [](JobRecord& r) {
             r.shown.push_back("Write data failed!");
             return true;
         }},
        {"one page step missing",
         [](JobRecord& r) {
             --r.stepsSinceStart;
             return true;
         }},
        {"the line used after the end",
         [](JobRecord& r) {
             r.violations.push_back("read after the job showed its final text");
             return true;
         }},
    };
    for (const auto& [what, change] : changes) {
        JobRecord changed = good;
        if (change(changed) && Violation(changed).empty())
            Fail(seed.name + ": the job checks pass a run with " + what);
    }
}

void CheckJobSeed(const Seed& seed) {
    const JobRecord record = RunJob(seed.bytes.data(), seed.bytes.size());
    const std::string broken = Violation(record);
    if (!broken.empty()) return Fail(seed.name + ": " + broken);
    const std::string shown = record.shown.empty() ? "(nothing)" : record.shown.back();
    if (shown != *seed.finalText) return Fail(seed.name + ": ended with \"" + shown + "\", expected \"" + *seed.finalText + "\"");
    if (Succeeded(record)) {
        if (record.unreadAnswers != 0) Fail(seed.name + ": " + std::to_string(record.unreadAnswers) + " answers unread");
        CheckTamperingCaught(seed, record);
    }
}

void CheckChipSeed(const Seed& seed) {
    const ChipJobRecord record = RunChipJob(seed.bytes.data(), seed.bytes.size());
    if (const std::string broken = ChipViolation(record); !broken.empty()) return Fail(seed.name + ": " + broken);
    const std::string shown = record.shown.empty() ? "(nothing)" : record.shown.back();
    if (shown != *seed.finalText) Fail(seed.name + ": ended with \"" + shown + "\", expected \"" + *seed.finalText + "\"");
}

void CheckLoaderSeed(const Seed& seed) {
    static FlashImage image;
    image.Reset();
    std::FILE* file = fmemopen(const_cast<uint8_t*>(seed.bytes.data()), seed.bytes.size(), "rb");
    const LoadReport report = LoadSRecordStream(file, image);
    std::fclose(file);
    if ((report.outcome == LoadOutcome::Loaded) != *seed.loads)
        Fail(seed.name + (*seed.loads ? " did not load: " + report.reason : " loaded"));
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Write(const fs::path& root) {
    std::map<std::string, std::vector<std::string>> names;
    for (const Seed& seed : AllSeeds()) {
        fs::create_directories(root / seed.target);
        std::ofstream(root / seed.target / seed.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        names[seed.target].push_back(seed.name);
    }
    for (const auto& [target, kept] : names)
        for (const auto& entry : fs::directory_iterator(root / target))
            if (std::find(kept.begin(), kept.end(), entry.path().filename().string()) == kept.end())
                fs::remove(entry.path());
    return 0;
}

int Check(const fs::path& root) {
    std::map<std::string, std::vector<std::string>> names;
    for (const Seed& seed : AllSeeds()) {
        names[seed.target].push_back(seed.name);
        const fs::path path = root / seed.target / seed.name;
        if (!fs::exists(path))
            Fail(path.string() + " is missing");
        else if (ReadFile(path) != seed.bytes)
            Fail(path.string() + " differs from the seed made now");
        if (seed.finalText) seed.chip ? CheckChipSeed(seed) : CheckJobSeed(seed);
        if (seed.loads) CheckLoaderSeed(seed);
    }
    for (const auto& [target, kept] : names)
        if (fs::is_directory(root / target))
            for (const auto& entry : fs::directory_iterator(root / target))
                if (std::find(kept.begin(), kept.end(), entry.path().filename().string()) == kept.end())
                    Fail(entry.path().string() + " is no seed of this tool");
    if (failures == 0) std::printf("fuzz_seeds: %zu seeds current and checked\n", AllSeeds().size());
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "write") return Write(argv[2]);
    if (mode == "check") return Check(argv[2]);
    std::fprintf(stderr, "usage: fuzz_seeds write|check CORPUS_FOLDER\n");
    return 2;
}
