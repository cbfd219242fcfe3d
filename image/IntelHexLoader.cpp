#include "IntelHexLoader.h"

#include "HexDigit.h"
#include "Platform.h"
#include "TextLineReader.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace zantor {

namespace {

// The longest record: ':' + 2 * (count + address 2 + type + 255 data + checksum).
constexpr std::size_t kLongestHexRecordLine = 1 + 2 * (1 + 2 + 1 + 255 + 1);

enum RecordType : uint8_t {
    kData = 0x00,
    kEnd = 0x01,
    kSegmentBase = 0x02,  // base = value * 16
    kSegmentStart = 0x03,  // CS:IP; no use to a flash writer
    kLinearBase = 0x04,   // base = value * 65536
    kLinearStart = 0x05,  // EIP; no use to a flash writer
};

std::string Hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

struct Record {
    uint8_t type = 0;
    uint16_t offset = 0;
    uint8_t length = 0;
    uint8_t data[255] = {};
};

// Empty when the line is a well-formed record, else why it is not.
std::string ParseRecord(std::string_view line, bool truncated, Record& record) {
    if (line.empty() || line[0] != ':') return "line does not begin with \":\"";
    const std::size_t end = line.find_last_not_of(" \t") + 1;
    if (truncated || end > kLongestHexRecordLine) return "record line is too long";
    for (std::size_t at = 1; at < end; ++at)
        if (HexDigitValue(line[at]) < 0) return "character at column " + std::to_string(at + 1) + " is not a hex digit";
    const std::size_t digits = end - 1;
    if (digits < 10) return "record is shorter than count, address, type and checksum";
    if (digits % 2 != 0) return "odd number of hex digits";
    uint8_t bytes[260];
    unsigned sum = 0;
    for (std::size_t i = 0; i < digits / 2; ++i) {
        bytes[i] = static_cast<uint8_t>(HexDigitValue(line[1 + 2 * i]) * 16 + HexDigitValue(line[2 + 2 * i]));
        sum += bytes[i];
    }
    const std::size_t count = bytes[0];
    if (digits / 2 != count + 5)
        return "byte count " + std::to_string(count) + " needs " + std::to_string(2 * (count + 5)) +
               " hex digits after the colon, the line has " + std::to_string(digits);
    if ((sum & 0xFF) != 0) return "checksum does not match";
    record.length = static_cast<uint8_t>(count);
    record.offset = static_cast<uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    std::memcpy(record.data, bytes + 4, count);
    const int wanted = record.type == kEnd ? 0
                       : record.type == kSegmentBase || record.type == kLinearBase ? 2
                       : record.type == kSegmentStart || record.type == kLinearStart ? 4
                                                                                   : -1;
    if (record.type > kLinearStart) return "record type " + Hex2(record.type) + " is not one of 00 to 05";
    if (record.type != kData && wanted != static_cast<int>(count))
        return "record type " + Hex2(record.type) + " needs " + std::to_string(wanted) + " data bytes, it has " +
               std::to_string(count);
    return {};
}

}  // namespace

LoadReport LoadIntelHexStream(std::FILE* file, FlashImage& image) {
    LoadReport report;
    report.format = ImageFormat::IntelHex;
    report.endRecord = false;
    ImageTally tally(image, report);
    TextLineReader reader(file, kKeptRecordLine);
    std::string line;
    bool truncated = false;
    std::size_t dataRecords = 0;
    uint64_t base = 0;
    Record record;
    auto refuse = [&report](std::string reason) {
        report.outcome = LoadOutcome::FormatError;
        report.reason = std::move(reason);
        return report;
    };
    while (reader.Next(line, truncated)) {
        ++report.line;
        if (report.endRecord) {
            if (truncated || !IsBlank(line)) return refuse("text after the end record (type 01)");
            continue;
        }
        if (std::string reason = ParseRecord(line, truncated, record); !reason.empty()) return refuse(reason);
        switch (record.type) {
        case kData:
            ++dataRecords;
            tally.Place(base + record.offset, record.data, record.length, report.line);
            break;
        case kEnd: report.endRecord = true; break;
        case kSegmentBase: base = uint64_t{record.data[0] * 256u + record.data[1]} << 4; break;
        case kLinearBase: base = uint64_t{record.data[0] * 256u + record.data[1]} << 16; break;
        default: break;
        }
    }
    if (reader.Failed()) {
        report.outcome = LoadOutcome::ReadError;
        report.reason = std::string("read failed: ") + std::strerror(reader.Error());
        return report;
    }
    report.line = 0;
    if (dataRecords == 0) return refuse("no data record (type 00): the file holds no data to write");
    if (!report.endRecord) return refuse("no end record (type 01): the file may have been cut short");
    tally.Finish();
    return report;
}

LoadReport LoadIntelHexFile(const std::string& path, FlashImage& image) {
    std::string why;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path, why), std::fclose);
    if (!file) {
        LoadReport report;
        report.format = ImageFormat::IntelHex;
        report.outcome = LoadOutcome::OpenError;
        report.reason = why;
        return report;
    }
    return LoadIntelHexStream(file.get(), image);
}

}  // namespace zantor
