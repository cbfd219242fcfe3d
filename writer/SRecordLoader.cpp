#include "SRecordLoader.h"

#include "TextLineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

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

// The longest record: byte count 255, "Sn" + 2 + 510 hex digits, plus one
// trailing character that is tolerated.
constexpr std::size_t kLongestRecordLine = 4 + 2 * 255 + 1;

}  // namespace

LineResult LoadSRecordLine(std::string_view line, bool truncated, FlashImage& image) {
    if (line.empty() || line[0] != 'S') return Reject("line does not begin with \"S\"");
    if (line.size() < 2 || line[1] < '1' || line[1] > '3') return {};  // S0, S5, S7-S9, "S"+letter

    const uint32_t t = static_cast<uint32_t>(line[1] - '0');  // address bytes - 1
    if (truncated || line.size() > kLongestRecordLine) return Reject("record line is too long");
    if (line.size() < 4) return Reject("record has no byte count");
    const int high = HexValue(line[2]), low = HexValue(line[3]);
    if (high < 0 || low < 0) return Reject("byte count is not a hex number");
    const uint32_t count = static_cast<uint32_t>(high * 16 + low);
    const std::size_t digits = line.size() - 4;
    if (digits != 2 * count && digits != 2 * count + 1)
        return Reject("byte count " + std::to_string(count) + " needs " + std::to_string(2 * count) +
                      " hex digits, the line has " + std::to_string(digits));
    if (count < t + 2) return Reject("byte count too small for address and checksum");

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

    uint32_t address = 0;
    for (uint32_t i = 1; i <= t + 1; ++i) address = (address << 8) | record[i];
    const uint32_t length = count - t - 2;

    LineResult result;
    result.address = address;
    result.length = length;
    if (address >= FlashImage::kSize || uint64_t{address} + length > FlashImage::kSize) {
        result.verdict = LineVerdict::Outside;
        return result;
    }
    // Every page the record touches is sent; a record without data still
    // marks the page of its address.
    const uint32_t last = length == 0 ? address : address + length - 1;
    for (uint32_t page = address / FlashImage::kPageSize; page <= last / FlashImage::kPageSize; ++page)
        image.flags[page] = FlashImage::kMarked;
    std::copy_n(record + t + 2, length, image.bytes.begin() + address);
    result.verdict = LineVerdict::Loaded;
    return result;
}

LoadReport LoadSRecordFile(const std::string& path, FlashImage& image) {
    LoadReport report;
    struct stat info {};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
        report.outcome = LoadOutcome::OpenError;
        report.reason = file ? "is a folder" : std::string("cannot be opened: ") + std::strerror(errno);
        return report;
    }
    TextLineReader reader(file.get(), kLongestRecordLine + 1);
    std::string line;
    bool truncated = false;
    while (reader.Next(line, truncated)) {
        ++report.line;
        const LineResult result = LoadSRecordLine(line, truncated, image);
        switch (result.verdict) {
        case LineVerdict::Loaded:
            if (report.records == 0 || result.address < report.lowAddress)
                report.lowAddress = result.address;
            if (report.records == 0 || result.address + result.length > report.highAddress)
                report.highAddress = result.address + result.length;
            ++report.records;
            break;
        case LineVerdict::Outside:
            ++report.outside;
            break;
        case LineVerdict::Skipped:
            break;
        case LineVerdict::Rejected:
            report.outcome = LoadOutcome::FormatError;
            report.reason = result.reason;
            return report;
        }
    }
    if (reader.Failed()) {
        report.outcome = LoadOutcome::ReadError;
        report.reason = std::string("read failed: ") + std::strerror(reader.Error());
    }
    return report;
}

}  // namespace zantor
