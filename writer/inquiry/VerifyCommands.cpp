#include "VerifyCommands.h"

#include "PortExchange.h"
#include "VerifyProtocol.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zantor {

using namespace inquiry;

namespace {

std::string ByteDigits(uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", byte);
    return text;
}

std::string HexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value);
    return text;
}

const char* ReadErrorName(uint8_t code) {
    switch (code) {
    case kReadChecksumError: return " (checksum error)";
    case kReadAddressError: return " (address error)";
    case kReadSizeError: return " (size error)";
    default: return "";
    }
}

uint32_t BigEndian(std::span<const uint8_t> bytes) {
    uint32_t value = 0;
    for (uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

unsigned SumOf(std::span<const uint8_t> bytes, unsigned sum = 0) {
    for (uint8_t byte : bytes) sum += byte;
    return sum;
}

}  // namespace

bool VerifyCommands::ReadExactly(std::span<uint8_t> into) {
    // A read hands over at most kBufferSize bytes; each piece waits its own bound.
    while (!into.empty()) {
        const auto piece = static_cast<uint32_t>(std::min<std::size_t>(into.size(), SerialPort::kBufferSize));
        const uint32_t got = port_.ReadBytes(into.data(), piece);
        if (got == 0) return false;
        into = into.subspan(got);
    }
    return true;
}

// Once an answer has begun, the rest of it follows on the wire: a chip that
// stops half-way is not waited for as long as for the answer itself, which
// may come only after the chip has summed its whole flash.
class RestOfAnswer {
public:
    explicit RestOfAnswer(SerialPort& port) : port_(port), full_(port.ReadTimeout()) {
        port_.SetReadTimeout(std::min(full_, kRestOfAnswerLimit));
    }
    ~RestOfAnswer() { port_.SetReadTimeout(full_); }
    RestOfAnswer(const RestOfAnswer&) = delete;
    RestOfAnswer& operator=(const RestOfAnswer&) = delete;

private:
    SerialPort& port_;
    std::chrono::milliseconds full_;
};

std::string VerifyCommands::Refusal(uint8_t first) {
    // Only an error byte (the command's with the top bit, or 80 for one the
    // chip does not take) has a code behind it; any other byte is the whole story.
    if (first != kMemoryReadError && first != kUserMatSumError && first != kUnknownCommandError)
        return ByteDigits(first);
    const RestOfAnswer rest(port_);
    uint8_t code = 0;
    if (!ReceiveByte(port_, code)) return ByteDigits(first);
    return ByteDigits(first) + " " + ByteDigits(code) + (first == kMemoryReadError ? ReadErrorName(code) : "");
}

std::optional<uint32_t> VerifyCommands::UserMatSum(std::string& problem) {
    SendByte(port_, kUserMatSum);
    uint8_t first = 0;
    if (!ReceiveByte(port_, first)) {
        problem = "no answer to the user MAT sum check (4B)";
        return std::nullopt;
    }
    if (first != kUserMatSumAnswer) {
        problem = "the chip answered the user MAT sum check (4B) with " + Refusal(first);
        return std::nullopt;
    }
    // Response, size, sum, checksum: the size is checked before anything more is read.
    const RestOfAnswer rest(port_);
    std::array<uint8_t, 2 + kSumSize + 1> answer{first};
    if (!ReceiveByte(port_, answer[1])) {
        problem = "the sum answer ends after 5B";
        return std::nullopt;
    }
    if (answer[1] != kSumSize) {
        problem = "the sum answer's size is " + std::to_string(answer[1]) + ", not 4";
        return std::nullopt;
    }
    if (!ReadExactly(std::span(answer).subspan(2))) {
        problem = "the sum answer ends early";
        return std::nullopt;
    }
    if (SumOf(answer) % 256 != 0) {
        problem = "the sum answer 5B 04 " + ByteDigits(answer[2]) + " " + ByteDigits(answer[3]) + " " +
                  ByteDigits(answer[4]) + " " + ByteDigits(answer[5]) + " " + ByteDigits(answer[6]) +
                  " has a wrong checksum";
        return std::nullopt;
    }
    return BigEndian(std::span(answer).subspan(2, kSumSize));
}

bool VerifyCommands::ReadUserMat(uint32_t address, std::span<uint8_t> into,
                                 const std::function<void(std::size_t)>& received, std::string& problem) {
    const auto count = static_cast<uint32_t>(into.size());
    const std::string what = "reading " + std::to_string(count) + " bytes at " + HexWord(address);
    std::array<uint8_t, kMemoryReadFrameSize> frame{kMemoryRead, kMemoryReadSize, kUserMatArea};
    for (int i = 0; i < 4; ++i) {
        frame[3 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
        frame[7 + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
    }
    frame.back() = static_cast<uint8_t>(0u - SumOf(std::span(frame).first(frame.size() - 1)));
    port_.Write(frame.data(), frame.size());

    std::array<uint8_t, kMemoryReadHeaderSize> header{};
    if (!ReceiveByte(port_, header[0])) {
        problem = what + ": no answer to the memory read (52)";
        return false;
    }
    if (header[0] != kMemoryRead) {
        problem = what + ": the chip answered " + Refusal(header[0]);
        return false;
    }
    if (!ReadExactly(std::span(header).subspan(1))) {
        problem = what + ": the answer ends in its size field";
        return false;
    }
    // Never more than was asked for, whatever the chip says it sends.
    if (const uint32_t size = BigEndian(std::span(header).subspan(1)); size != count) {
        problem = what + ": the answer's size field says " + std::to_string(size) + " bytes";
        return false;
    }
    unsigned sum = SumOf(header);
    std::size_t done = 0;
    while (done < into.size()) {
        const std::size_t piece = std::min<std::size_t>(into.size() - done, SerialPort::kBufferSize);
        if (!ReadExactly(into.subspan(done, piece))) {
            problem = what + ": the answer ends after " + std::to_string(done) + " data bytes";
            return false;
        }
        sum = SumOf(into.subspan(done, piece), sum);
        done += piece;
        if (received) received(done);
    }
    uint8_t checksum = 0;
    if (!ReceiveByte(port_, checksum)) {
        problem = what + ": the answer ends before its checksum";
        return false;
    }
    if ((sum + checksum) % 256 != 0) {
        problem = what + ": the answer has a wrong checksum";
        return false;
    }
    return true;
}

}  // namespace zantor
