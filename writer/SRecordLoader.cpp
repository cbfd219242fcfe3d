#include "SRecordLoader.h"

#include "Platform.h"
#include "TextLineReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zantor {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

LineResult Reject(std::string reason) {
    LineResult result;
    result.verdict = LineVerdict::Rejected;
    result.reason = std::move(reason);
    return result;
}

// Address bytes by type digit; 0 for S4, which has no agreed meaning.
constexpr uint32_t kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

bool IsDataRecord(char type) { return type >= '1' && type <= '3'; }
bool IsEndRecord(char type) { return type >= '7' && type <= '9'; }

// The longest record: byte count 255, "Sn" + 2 + 510 hex digits. Blanks may
// follow it; a line kept to this length has room for some.
constexpr std::size_t kLongestRecordLine = 4 + 2 * 255;
constexpr std::size_t kKeptLineLength = 1024;

std::string Hex5(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%05X", value);
    return text;
}

// Which image bytes a record has written already, to tell of overlaps.
class WrittenBytes {
public:
    // Marks [address, address + length); counts the bytes marked before and
    // keeps the first of them in `first`.
    std::size_t Mark(uint32_t address, uint32_t length, uint32_t& first) {
        std::size_t again = 0;
        for (uint32_t at = address; at < address + length; ++at) {
            uint8_t& bits = bits_[at / 8];
            const uint8_t bit = static_cast<uint8_t>(1u << (at % 8));
            if ((bits & bit) != 0 && again++ == 0) first = at;
            bits |= bit;
        }
        return again;
    }

private:
    std::vector<uint8_t> bits_ = std::vector<uint8_t>(FlashImage::kSize / 8, 0);
};

}  // namespace

LineResult LoadSRecordLine(std::string_view line, bool truncated, FlashImage& image) {
    if (line.empty() || line[0] != 'S') return Reject("line does not begin with \"S\"");
    if (line.size() < 2 || line[1] < '0' || line[1] > '9' || kAddressBytes[line[1] - '0'] == 0)
        return Reject("\"" + std::string(line.substr(0, 2)) + "\" is not a record type");
    const char type = line[1];
    const uint32_t addressBytes = kAddressBytes[type - '0'];

    if (truncated) return Reject("record line is too long");
    // Blanks after the checksum are tolerated; nothing else is.
    const std::size_t end = line.find_last_not_of(" \t") + 1;
    if (end > kLongestRecordLine) return Reject("record line is too long");
    if (end < 4) return Reject("record has no byte count");
    const int high = HexValue(line[2]), low = HexValue(line[3]);
    if (high < 0 || low < 0) return Reject("byte count is not a hex number");
    const uint32_t count = static_cast<uint32_t>(high * 16 + low);
    const std::size_t digits = end - 4;
    if (digits != 2 * count)
        return Reject("byte count " + std::to_string(count) + " needs " + std::to_string(2 * count) +
                      " hex digits, the line has " + std::to_string(digits) + " characters after it");
    if (count < addressBytes + 1) return Reject("byte count too small for address and checksum");

    uint8_t record[256];
    record[0] = static_cast<uint8_t>(count);
    unsigned sum = count;
    for (uint32_t i = 1; i <= count; ++i) {
        const std::size_t at = 2 + 2 * i;
        const int hi = HexValue(line[at]), lo = HexValue(line[at + 1]);
        if (hi < 0 || lo < 0)
            return Reject("character at column " + std::to_string(hi < 0 ? at + 1 : at + 2) +
                          " is not a hex digit");
        record[i] = static_cast<uint8_t>(hi * 16 + lo);
        sum += record[i];
    }
    if ((sum & 0xFF) != 0xFF) return Reject("checksum does not match");

    LineResult result;
    result.type = type;
    if (!IsDataRecord(type)) return result;

    uint32_t address = 0;
    for (uint32_t i = 1; i <= addressBytes; ++i) address = (address << 8) | record[i];
    const uint32_t length = count - addressBytes - 1;
    result.address = address;
    if (address >= FlashImage::kSize) {
        result.verdict = LineVerdict::Outside;
        return result;
    }
    const uint32_t inside = std::min(length, FlashImage::kSize - address);
    result.length = inside;
    result.clipped = length - inside;
    // Every page the record touches is sent; a record without data still
    // marks the page of its address.
    const uint32_t last = inside == 0 ? address : address + inside - 1;
    for (uint32_t page = address / FlashImage::kPageSize; page <= last / FlashImage::kPageSize; ++page)
        image.flags[page] = FlashImage::kMarked;
    std::copy_n(record + addressBytes + 1, inside, image.bytes.begin() + address);
    result.verdict = LineVerdict::Loaded;
    return result;
}

LoadReport LoadSRecordStream(std::FILE* file, FlashImage& image) {
    LoadReport report;
    WrittenBytes written;
    TextLineReader reader(file, kKeptLineLength);
    std::string line;
    bool truncated = false;
    std::size_t dataRecords = 0;
    while (reader.Next(line, truncated)) {
        ++report.line;
        const LineResult result = LoadSRecordLine(line, truncated, image);
        if (result.verdict == LineVerdict::Rejected) {
            report.outcome = LoadOutcome::FormatError;
            report.reason = result.reason;
            return report;
        }
        report.endRecord = report.endRecord || IsEndRecord(result.type);
        dataRecords += IsDataRecord(result.type);
        report.clippedBytes += result.clipped;
        if (result.verdict == LineVerdict::Outside) ++report.outside;
        if (result.verdict != LineVerdict::Loaded) continue;

        uint32_t first = 0;
        const std::size_t again = written.Mark(result.address, result.length, first);
        if (again > 0 && report.overlapBytes == 0) {
            report.firstOverlapLine = report.line;
            report.firstOverlapAddress = first;
        }
        report.overlapBytes += again;
        if (report.records == 0 || result.address < report.lowAddress) report.lowAddress = result.address;
        if (report.records == 0 || result.address + result.length > report.highAddress)
            report.highAddress = result.address + result.length;
        ++report.records;
    }
    if (reader.Failed()) {
        report.outcome = LoadOutcome::ReadError;
        report.reason = std::string("read failed: ") + std::strerror(reader.Error());
        return report;
    }
    // A file with nothing to write must not end as a successful write.
    report.line = 0;
    if (dataRecords == 0) {
        report.outcome = LoadOutcome::FormatError;
        report.reason = "no S1, S2 or S3 record: the file holds no data to write";
    } else if (image.MarkedPages() == 0) {
        report.outcome = LoadOutcome::FormatError;
        report.reason = "no data inside the 512 KiB image (0x00000-0x7FFFF)";
    }
    return report;
}

LoadReport LoadSRecordFile(const std::string& path, FlashImage& image) {
    LoadReport report;
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path, why), std::fclose);
    if (!file) {
        report.outcome = LoadOutcome::OpenError;
        report.reason = why;
        return report;
    }
    return LoadSRecordStream(file.get(), image);
}

Status LoadFailureStatus(LoadOutcome outcome) {
    switch (outcome) {
    case LoadOutcome::OpenError: return Status::FileOpenError;
    case LoadOutcome::ReadError: return Status::FileReadError;
    case LoadOutcome::FormatError:
    case LoadOutcome::Loaded: break;
    }
    return Status::IgnoreFileFormat;
}

std::vector<std::string> LoadDiagnostics(const std::string& path, const LoadReport& report) {
    if (report.outcome != LoadOutcome::Loaded) {
        const std::string where = report.line > 0 ? path + ":" + std::to_string(report.line) : path;
        return {where + ": " + report.reason};
    }
    std::vector<std::string> notes;
    if (report.outside > 0)
        notes.push_back(std::to_string(report.outside) +
                        " record(s) outside the 512 KiB image were skipped");
    if (report.clippedBytes > 0)
        notes.push_back(std::to_string(report.clippedBytes) + " data byte(s) beyond 0x7FFFF were skipped");
    if (report.overlapBytes > 0)
        notes.push_back(path + ":" + std::to_string(report.firstOverlapLine) + ": " +
                        std::to_string(report.overlapBytes) +
                        " byte(s) written more than once by overlapping records, the first at " +
                        Hex5(report.firstOverlapAddress) + "; the last record's bytes are kept");
    if (!report.endRecord)
        notes.push_back(path + ": no end record (S7, S8 or S9): the file may have been cut short");
    return notes;
}

}  // namespace zantor
