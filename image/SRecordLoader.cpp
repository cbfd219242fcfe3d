#include "SRecordLoader.h"

#include "HexDigit.h"
#include "Platform.h"
#include "TextLineReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zantor {

namespace {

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
constexpr std::size_t kLongestSRecordLine = 4 + 2 * 255;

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
    if (end > kLongestSRecordLine) return Reject("record line is too long");
    if (end < 4) return Reject("record has no byte count");
    const int high = HexDigitValue(line[2]), low = HexDigitValue(line[3]);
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
        const int hi = HexDigitValue(line[at]), lo = HexDigitValue(line[at + 1]);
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
    if (address >= image.reach) {
        result.verdict = LineVerdict::Outside;
        return result;
    }
    // Every page the record touches is sent; a record without data still
    // marks the page of its address.
    const Placed placed = PlaceBytes(image, address, record + addressBytes + 1, length);
    result.length = placed.length;
    result.clipped = placed.clipped;
    result.verdict = LineVerdict::Loaded;
    return result;
}

LoadReport LoadSRecordStream(std::FILE* file, FlashImage& image) {
    LoadReport report;
    report.endRecord = false;
    ImageTally tally(image, report);
    TextLineReader reader(file, kKeptRecordLine);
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
        if (!IsDataRecord(result.type)) continue;
        Placed placed;
        placed.inside = result.verdict == LineVerdict::Loaded;
        placed.length = result.length;
        placed.clipped = result.clipped;
        tally.Count(result.address, placed, report.line);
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
    }
    tally.Finish();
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

}  // namespace zantor
