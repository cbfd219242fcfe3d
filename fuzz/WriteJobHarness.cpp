#include "WriteJobHarness.h"

#include "JobReporter.h"
#include "SRecordLine.h"
#include "SerialLine.h"
#include "StatusText.h"
#include "SerialPort.h"
#include "WriteSequence.h"
#include "inquiry/InquiryFamily.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace zantor::fuzz {

namespace {

constexpr uint32_t kPageSize = 256;
constexpr uint32_t kFrameData = 128;
constexpr uint8_t kPageAccepted = 0x53;
constexpr uint8_t kAck = 0x06;
constexpr const char* kSuccess = "Write data successed.";

struct Chunk {
    uint32_t address;
    uint32_t length;
    char type;  // record type digit
};

// Pages 0 and 1 (adjacent, the second partial), 5 and 6 (one record across
// their boundary), 0x123 (second half only) and 0x7FF (the last page).
constexpr Chunk kChunks[] = {
    {0x00000, 256, '1'}, {0x00100, 64, '1'}, {0x005F0, 32, '2'}, {0x12380, 16, '2'}, {0x7FF00, 128, '3'},
};

uint8_t PatternByte(uint32_t address) {
    return static_cast<uint8_t>(address * 37 + (address >> 8) * 11 + 0x5A);
}

struct FixedFilePaths {
    std::string srec;
    std::string boot;
};

std::vector<std::string>& ScratchFolders() {
    static std::vector<std::string> folders;
    return folders;
}

void RemoveScratchFolders() {
    for (const std::string& folder : ScratchFolders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

const FixedFilePaths& FixedFiles() {
    static const FixedFilePaths paths = [] {
        const std::string folder = MakeScratchFolder("zantor-fuzz");
        FixedFilePaths made{folder + "/fixed.mot", folder + "/boot.bin"};
        const std::string text = FixedSRecordText();
        const std::vector<uint8_t> boot = FixedBootProgram();
        std::ofstream(made.srec, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
        std::ofstream(made.boot, std::ios::binary)
            .write(reinterpret_cast<const char*>(boot.data()), static_cast<std::streamsize>(boot.size()));
        return made;
    }();
    return paths;
}

bool SupportedRate(int32_t rate) {
    static const std::set<int32_t> rates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
    return rates.count(rate) > 0;
}

// Shared by the line and the reporter: where the job stands.
struct JobState {
    bool checking = false;  // "Serial port checking" shown: the line may be used
    bool ended = false;     // the final text shown: the line must not be used
};

class AnswerLine : public SerialLine {
public:
    AnswerLine(JobRecord& record, JobState& state, const uint8_t* answers, std::size_t count)
        : record_(record), state_(state), next_(answers), end_(answers + count) {}
    ~AnswerLine() override { record_.unreadAnswers = static_cast<std::size_t>(end_ - next_); }

    bool Open(const std::string&, int32_t rate, std::string& error) override {
        if (open_) {
            error = "already open";
            return false;
        }
        if (!SupportedRate(rate)) {
            error = "rate " + std::to_string(rate) + " not supported";
            return false;
        }
        open_ = true;
        rate_ = rate;
        return true;
    }
    void Close() override { open_ = false; }
    bool SetRate(int32_t rate) override {
        if (!open_) Broken("rate set on a closed line");
        if (!SupportedRate(rate)) return false;
        rate_ = rate;
        return true;
    }
    long QueuedCount() override { return aborted_ ? -1 : end_ - next_; }
    long Read(uint8_t* dst, std::size_t max) override {
        if (aborted_) return -1;
        const std::size_t n = std::min<std::size_t>(max, static_cast<std::size_t>(end_ - next_));
        if (n == 0) return 0;
        Use("read");
        std::copy_n(next_, n, dst);
        Append(Exchange::ChipSent, next_, n);
        next_ += n;
        return static_cast<long>(n);
    }
    // Nothing more ever arrives once the answers are used up: the chip is
    // gone, and no wait can help.
    Wait WaitReadable(std::chrono::milliseconds, std::size_t) override {
        return aborted_ || next_ == end_ ? Wait::Gone : Wait::Readable;
    }
    bool Write(const uint8_t* src, std::size_t count, std::chrono::milliseconds) override {
        Use("write");
        Append(Exchange::HostWrote, src, count);
        return true;
    }
    void Abort() override { aborted_ = true; }

private:
    void Broken(const std::string& what) {
        if (record_.violations.empty()) record_.violations.push_back(what);
    }
    void Use(const char* how) {
        if (!open_) Broken(std::string(how) + " on a closed line");
        if (!state_.checking) Broken(std::string(how) + " before \"Serial port checking\" was shown");
        if (state_.ended) Broken(std::string(how) + " after the job showed its final text");
    }
    void Append(Exchange::Direction direction, const uint8_t* bytes, std::size_t count) {
        auto& transcript = record_.transcript;
        if (transcript.empty() || transcript.back().direction != direction || transcript.back().rate != rate_)
            transcript.push_back({direction, rate_, {}});
        transcript.back().bytes.insert(transcript.back().bytes.end(), bytes, bytes + count);
    }

    JobRecord& record_;
    JobState& state_;
    const uint8_t* next_;
    const uint8_t* end_;
    bool open_ = false;
    bool aborted_ = false;
    int32_t rate_ = 0;
};

class RecordingReporter : public JobReporter {
public:
    RecordingReporter(JobRecord& record, JobState& state) : record_(record), state_(state) {}

    void Stage(Status stage) override {
        if (!IsStageText(StatusText(stage))) Broken(std::string("\"") + StatusText(stage) + "\" reported as a stage");
        Show(StatusText(stage));
    }
    // The job's result, as the front end shows it last.
    void Show(const std::string& text) {
        record_.shown.push_back(text);
        if (state_.ended) Broken("\"" + text + "\" shown after the final text");
        if (text == StatusText(Status::SerialPortChecking)) state_.checking = true;
        if (IsStageText(text)) return;
        if (!IsKnownFinalText(text)) Broken("unknown text \"" + text + "\"");
        state_.ended = true;
    }
    void StartProgress(int32_t maximum) override {
        if (maximum < 0) Broken("progress maximum " + std::to_string(maximum));
        record_.progressMaxima.push_back(maximum);
        record_.stepsSinceStart = 0;
    }
    void StepProgress() override {
        if (record_.progressMaxima.empty()) Broken("progress step before any maximum");
        ++record_.stepsSinceStart;
    }
    void Diagnose(const std::string& text) override {
        if (text.empty()) Broken("an empty diagnostic");
        record_.diagnostics.push_back(text);
    }

private:
    void Broken(const std::string& what) {
        if (record_.violations.empty()) record_.violations.push_back(what);
    }

    JobRecord& record_;
    JobState& state_;
};

std::string Hex(const std::vector<uint8_t>& bytes, std::size_t limit = 12) {
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        text += hex;
    }
    if (bytes.size() > limit) text += "... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// Checks that `expected` are the last exchanges of the transcript, in order.
std::string EndsWith(const JobRecord& record, const std::vector<Exchange>& expected) {
    const auto& transcript = record.transcript;
    if (transcript.size() < expected.size())
        return "success after " + std::to_string(transcript.size()) + " exchanges, fewer than the " +
               std::to_string(expected.size()) + " the pages take";
    const std::size_t first = transcript.size() - expected.size();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Exchange& got = transcript[first + i];
        const Exchange& want = expected[i];
        const char* who = want.direction == Exchange::HostWrote ? "host wrote" : "chip sent";
        if (got.direction != want.direction || got.bytes != want.bytes)
            return "success, but page exchange " + std::to_string(i) + " (" + who + ") was " +
                   (got.direction == Exchange::HostWrote ? "host wrote " : "chip sent ") + Hex(got.bytes) +
                   ", expected " + Hex(want.bytes);
        if (got.rate != want.rate)
            return "success, but page exchange " + std::to_string(i) + " went at " + std::to_string(got.rate) +
                   " bit/s, not " + std::to_string(want.rate);
    }
    return {};
}

// Classic chips and the monitor: page number (high first) and 256 bytes,
// answered by the exact echo and "S".
std::vector<Exchange> PageFrameExchanges(int32_t rate) {
    std::vector<Exchange> expected;
    for (const ExpectedPage& page : FixedPages()) {
        std::vector<uint8_t> frame{static_cast<uint8_t>(page.number >> 8), static_cast<uint8_t>(page.number)};
        frame.insert(frame.end(), page.bytes.begin(), page.bytes.end());
        std::vector<uint8_t> answer(page.bytes.begin(), page.bytes.end());
        answer.push_back(kPageAccepted);
        expected.push_back({Exchange::HostWrote, rate, frame});
        expected.push_back({Exchange::ChipSent, rate, answer});
    }
    return expected;
}

// H8/3069F: 0x50, address (high first), 128 bytes, checksum, for each half
// of each page, then the end frame; each answered by ACK.
std::vector<Exchange> ProgrammingFrameExchanges(int32_t rate) {
    std::vector<Exchange> expected;
    for (const ExpectedPage& page : FixedPages()) {
        for (uint32_t half = 0; half < 2; ++half) {
            const uint32_t address = page.number * kPageSize + half * kFrameData;
            std::vector<uint8_t> frame{0x50, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                                       static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
            frame.insert(frame.end(), page.bytes.begin() + half * kFrameData,
                         page.bytes.begin() + (half + 1) * kFrameData);
            unsigned sum = 0;
            for (uint8_t byte : frame) sum += byte;
            frame.push_back(static_cast<uint8_t>(0u - sum));
            expected.push_back({Exchange::HostWrote, rate, frame});
            expected.push_back({Exchange::ChipSent, rate, {kAck}});
        }
    }
    expected.push_back({Exchange::HostWrote, rate, {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}});
    expected.push_back({Exchange::ChipSent, rate, {kAck}});
    return expected;
}

// Memory read frames and answers for each run of adjacent pages (no run of
// the fixed file comes near the host's longest).
std::vector<Exchange> ReadBackExchanges(int32_t rate) {
    std::vector<Exchange> expected;
    const auto& pages = FixedPages();
    for (std::size_t first = 0; first < pages.size();) {
        std::size_t end = first + 1;
        while (end < pages.size() && pages[end].number == pages[end - 1].number + 1) ++end;
        const uint32_t address = pages[first].number * kPageSize;
        const auto count = static_cast<uint32_t>((end - first) * kPageSize);
        std::vector<uint8_t> frame{0x52, 0x09, 0x01};
        std::vector<uint8_t> answer{0x52};
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(address >> shift));
        for (int shift = 24; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<uint8_t>(count >> shift));
            answer.push_back(static_cast<uint8_t>(count >> shift));
        }
        for (std::size_t i = first; i < end; ++i) answer.insert(answer.end(), pages[i].bytes.begin(), pages[i].bytes.end());
        for (auto* bytes : {&frame, &answer}) {
            unsigned sum = 0;
            for (uint8_t byte : *bytes) sum += byte;
            bytes->push_back(static_cast<uint8_t>(0u - sum));
        }
        expected.push_back({Exchange::HostWrote, rate, frame});
        expected.push_back({Exchange::ChipSent, rate, answer});
        first = end;
    }
    return expected;
}

// The sum of the 512 KiB as written, from the pages, not by the writer's code.
uint32_t FixedImageSum() {
    uint32_t sum = 0xFF * kPageSize * (2048 - static_cast<uint32_t>(FixedPages().size()));
    for (const ExpectedPage& page : FixedPages())
        for (uint8_t byte : page.bytes) sum += byte;
    return sum;
}

}  // namespace

bool IsStageText(const std::string& text) {
    for (Status status : {Status::SerialPortChecking, Status::FlashErasing, Status::FlashEraseComplete,
                          Status::WritingProgramLoading, Status::Writing, Status::Verifying})
        if (text == StatusText(status)) return true;
    return false;
}

bool IsKnownFinalText(const std::string& text) {
    for (int i = 0; i <= static_cast<int>(Status::BootProgramMissing); ++i) {
        const std::string known = StatusText(static_cast<Status>(i));
        if (text == known && !IsStageText(known)) return true;
    }
    // A chip that names its user areas ends so for a file outside them.
    if (text == StatusText(Status::FileOutsideFlash)) return true;
    // A page the chip answered wrongly carries its bytes, e.g. "[69]" or "[1:2]".
    const std::string failed = StatusText(Status::WriteDataFailed);
    if (text.size() > failed.size() + 2 && text.compare(0, failed.size(), failed) == 0 && text.back() == ']' &&
        text[failed.size()] == '[') {
        const std::string inner = text.substr(failed.size() + 1, text.size() - failed.size() - 2);
        return !inner.empty() && inner.find_first_not_of("0123456789:") == std::string::npos;
    }
    return false;
}

VerifyMode VerifyModeOf(uint8_t pick) {
    return static_cast<VerifyMode>(pick / MenuDevices() % 3);
}

uint8_t PickByte(std::size_t index, VerifyMode verify) {
    return static_cast<uint8_t>(index + MenuDevices() * static_cast<std::size_t>(verify));
}

std::vector<Exchange> VerifyExchanges(VerifyMode verify, int32_t rate) {
    if (verify == VerifyMode::Read) return ReadBackExchanges(rate);
    if (verify == VerifyMode::None) return {};
    const uint32_t sum = FixedImageSum();
    std::vector<uint8_t> answer{0x5B, 0x04, static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16),
                                static_cast<uint8_t>(sum >> 8), static_cast<uint8_t>(sum)};
    unsigned total = 0;
    for (uint8_t byte : answer) total += byte;
    answer.push_back(static_cast<uint8_t>(0u - total));
    return {{Exchange::HostWrote, rate, {0x4B}}, {Exchange::ChipSent, rate, answer}};
}

std::string SRecordLine(char type, uint32_t address, const std::vector<uint8_t>& data) {
    return test::SRecordLine(type, address, data);
}

std::string MakeScratchFolder(const std::string& prefix) {
    std::string path = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(path.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    // Registered after the list is made, so it runs before the list goes.
    if (ScratchFolders().empty()) std::atexit(RemoveScratchFolders);
    ScratchFolders().push_back(path);
    return path;
}

std::string FixedSRecordText() {
    std::string text = SRecordLine('0', 0, {'z', 'a', 'n', 't', 'o', 'r'}) + "\r\n";
    for (const Chunk& chunk : kChunks) {
        for (uint32_t at = 0; at < chunk.length; at += 32) {
            std::vector<uint8_t> data;
            for (uint32_t i = at; i < std::min(chunk.length, at + 32); ++i)
                data.push_back(PatternByte(chunk.address + i));
            text += SRecordLine(chunk.type, chunk.address + at, data) + "\r\n";
        }
    }
    return text + SRecordLine('9', 0, {}) + "\r\n";
}

const std::vector<ExpectedPage>& FixedPages() {
    static const std::vector<ExpectedPage> pages = [] {
        std::map<uint32_t, std::array<uint8_t, 256>> byNumber;
        for (const Chunk& chunk : kChunks) {
            for (uint32_t at = chunk.address; at < chunk.address + chunk.length; ++at) {
                auto [page, added] = byNumber.try_emplace(at / kPageSize);
                if (added) page->second.fill(0xFF);
                page->second[at % kPageSize] = PatternByte(at);
            }
        }
        std::vector<ExpectedPage> list;
        for (const auto& [number, bytes] : byNumber) list.push_back({number, bytes});
        return list;
    }();
    return pages;
}

std::vector<uint8_t> FixedBootProgram() {
    std::vector<uint8_t> program(2048);
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<uint8_t>(i * 13 + (i >> 7));
    return program;
}

JobRecord RunJob(const uint8_t* data, std::size_t size) {
    const FixedFilePaths& files = FixedFiles();
    JobRecord record;
    const uint8_t pick = size > 0 ? data[0] : 0;
    const std::string name = WritableDevices()[pick % MenuDevices()].name;
    record.verify = VerifyModeOf(pick);
    record.device = FindWritableDevice(name);
    if (!record.device) {
        record.violations.push_back("menu device \"" + name + "\" has no write sequence");
        return record;
    }
    JobState state;
    RecordingReporter reporter(record, state);
    {
        const uint8_t* answers = size > 0 ? data + 1 : data;
        SerialPort port(std::make_unique<AnswerLine>(record, state, answers, size > 0 ? size - 1 : 0));
        // No answer is ever waited for, but a slip must not cost 45 s.
        port.SetReadTimeout(std::chrono::milliseconds(100));
        const JobResult result = RunWriteSequence(
            *record.device, {files.srec, record.device->bootFile ? files.boot : std::string()}, "fuzz", port, reporter,
            record.verify);
        reporter.Show(result.Text());
    }
    return record;
}

bool Succeeded(const JobRecord& record) { return !record.shown.empty() && record.shown.back() == kSuccess; }

std::string Violation(const JobRecord& record) {
    if (!record.violations.empty()) return record.violations.front();
    const auto finals = std::count_if(record.shown.begin(), record.shown.end(),
                                      [](const std::string& text) { return !IsStageText(text); });
    if (finals != 1) return std::to_string(finals) + " final texts shown";
    if (IsStageText(record.shown.back())) return "the last text shown, \"" + record.shown.back() + "\", is no final text";
    if (!Succeeded(record)) return {};

    const DeviceRow& device = *record.device;
    const int32_t fastRate = device.openRate * device.rateMultiplier;
    std::vector<Exchange> expected =
        device.family == &kInquiryFamily ? ProgrammingFrameExchanges(fastRate) : PageFrameExchanges(fastRate);
    // A success with a verify asked for ends with the whole verify, as a good chip answers it.
    if (device.family == &kInquiryFamily) {
        const std::vector<Exchange> verify = VerifyExchanges(record.verify, fastRate);
        expected.insert(expected.end(), verify.begin(), verify.end());
    }
    const std::string pages = EndsWith(record, expected);
    if (!pages.empty()) return pages;
    const auto marked = static_cast<int32_t>(FixedPages().size());
    if (record.progressMaxima.empty() || record.progressMaxima.back() != marked || record.stepsSinceStart != marked)
        return "success, but the page progress ran " + std::to_string(record.stepsSinceStart) + " steps of " +
               (record.progressMaxima.empty() ? std::string("no maximum")
                                              : std::to_string(record.progressMaxima.back())) +
               " for " + std::to_string(marked) + " pages";
    return {};
}

}  // namespace zantor::fuzz
