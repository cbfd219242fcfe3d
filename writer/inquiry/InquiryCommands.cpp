/*
 * Carries out the boot-mode exchanges one by one: a command goes out, the first byte of the answer
 * decides how it is read, and the rest is either a body with size and checksum or an error code.
 * command_ holds the command last sent, so that the shared readers know its error byte and can
 * name it in a failure. A method that fails leaves its reason in failure_, and a later success
 * does not clear it, so Failure() means something only right after a failed call.
 */
#include "InquiryCommands.h"

#include "InquiryProtocol.h"
#include "PortExchange.h"

#include <cstring>

namespace zantor {

using namespace inquiry;
using Kind = FailedAnswer::Kind;

namespace {

// A refusal whose code never arrives gets its own kind, so it is not confused with a command that
// got no answer at all.
FailedAnswer ReadErrorCode(SerialPort& port, uint8_t command) {
    uint8_t code = 0;
    if (!ReceiveByte(port, code)) return {Kind::CodeMissing, command};
    return {Kind::Refused, command, code, 0, 1};
}

}  // namespace

// The error byte is the command with the top bit set: a refused 0x50 comes back as 0xD0. Only then
// is a second byte read; after any other wrong byte nothing more is taken from the port.
FailedAnswer ReadAcknowledgement(SerialPort& port, uint8_t command) {
    uint8_t answer = 0;
    if (!ReceiveByte(port, answer)) return {Kind::Missing, command};
    if (answer == kAck) return {};
    if (answer == (command | kErrorFlag)) return ReadErrorCode(port, command);
    return {Kind::WrongByte, command, answer, kAck, 1};
}

// The constant false lets callers write "succeeded || Fail(reason)" and return the whole
// expression.
bool InquiryCommands::Fail(const FailedAnswer& failure) {
    failure_ = failure;
    return false;
}

// Needs at least one byte, since the first is kept as the command whose answer is awaited.
void InquiryCommands::SendFrame(const uint8_t* bytes, std::size_t count) {
    command_ = bytes[0];
    // The boot firmware takes commands one byte per write.
    for (std::size_t i = 0; i < count; ++i) SendByte(Port, bytes[i]);
}

bool InquiryCommands::Ask(uint8_t command, uint8_t& first) {
    command_ = command;
    return ExchangeByte(Port, command, first) || Fail({Kind::Missing, command});
}

bool InquiryCommands::ExpectResponse(uint8_t first, uint8_t response) {
    if (first == response) return true;
    if (first == (command_ | kErrorFlag)) return Fail(ReadErrorCode(Port, command_));
    return Fail({Kind::WrongByte, command_, first, response, 1});
}

// The caller has already taken the response byte, so it is counted and summed here without being
// read. The answer 37 02 00 80 47 adds up to 0x100 and passes. A size of 0 leaves data empty but
// still has a checksum behind it. After a failure, data may be partly filled.
bool InquiryCommands::ReadAnswer(uint8_t response, std::vector<uint8_t>& data, bool testChecksum) {
    uint32_t received = 1;  // the response byte
    // Captures by reference, so the failure carries the count at the moment of the call: if the
    // third data byte is missing, that is 4, for response, size and two data bytes.
    const auto missing = [&] { return Fail({Kind::Missing, command_, 0, 0, received}); };
    uint8_t size = 0;
    if (!ReceiveByte(Port, size)) return missing();
    ++received;
    data.resize(size);
    unsigned sum = response + size;
    for (uint8_t& byte : data) {
        if (!ReceiveByte(Port, byte)) return missing();
        ++received;
        sum += byte;
    }
    uint8_t checksum = 0;
    // Read even when it is not tested, or it would be taken for the first byte of the next answer.
    if (!ReceiveByte(Port, checksum)) return missing();
    if (testChecksum && ((sum + checksum) & 0xFF) != 0) return Fail({Kind::BadChecksum, command_});
    return true;
}

// Unlike ReadAcknowledgement, this reads a second byte after any answer but ACK, so that it does
// not stay in the port. Whether it came matters only when the first was the command's error byte.
bool InquiryCommands::AcknowledgedWithErrorCode() {
    uint8_t answer = 0;
    if (!ReceiveByte(Port, answer)) return Fail({Kind::Missing, command_});
    if (answer == kAck) return true;
    uint8_t errorCode = 0;
    const bool coded = ReceiveByte(Port, errorCode);
    if (answer != (command_ | kErrorFlag)) return Fail({Kind::WrongByte, command_, answer, kAck, 1});
    return Fail(coded ? FailedAnswer{Kind::Refused, command_, errorCode, 0, 1}
                      : FailedAnswer{Kind::CodeMissing, command_});
}

// Repeats the inquiry while the chip answers with something other than the device list, but gives
// up at once on silence. The list is then searched for the one product name this mode handles.
std::string InquiryCommands::QueryDevice() {
    constexpr uint8_t response = kQueryDevice + kInquiryAnswerOffset;
    bool answered = false;
    for (int attempt = 0; attempt < kQueryDeviceTries && !answered; ++attempt) {
        uint8_t first = 0;
        if (!Ask(kQueryDevice, first)) return {};
        if (first == response) {
            answered = true;
        } else {
            uint8_t errorCode = 0;
            const bool coded = ReceiveByte(Port, errorCode);
            FailedAnswer failure{Kind::WrongByte, kQueryDevice, first, response, 1};
            if (first == (kQueryDevice | kErrorFlag))
                failure = coded ? FailedAnswer{Kind::Refused, kQueryDevice, errorCode, 0, 1}
                                : FailedAnswer{Kind::CodeMissing, kQueryDevice};
            // Tries that ended alike are counted, so the note says how often.
            if (attempt > 0 && failure_.kind == failure.kind && failure_.byte == failure.byte)
                failure.count = failure_.count + 1;
            // Only the reason is kept here and the loop goes on, so when all tries are used up the
            // last one's failure is what the caller sees.
            Fail(failure);
            if (!coded) return {};
        }
    }
    std::vector<uint8_t> list;
    if (!answered || !ReadAnswer(response, list)) return {};
    // Compares just the prefix, so a processor name with a suffix after it passes too.
    if (Processor.compare(0, std::strlen(kProcessorPrefix), kProcessorPrefix) != 0) {
        Fail({Kind::NoTargetDevice, kQueryDevice});
        return {};
    }

    // Entries: character count n, then a 4-byte code and n - 4 name bytes.
    const std::size_t entries = list.empty() ? 0 : list[0];
    // Byte 0 is the number of entries, so the first entry starts at 1.
    std::size_t at = 1;
    for (std::size_t entry = 0; entry < entries && at < list.size(); ++entry) {
        const std::size_t n = list[at];
        // A count below 4 would make the name length wrap around, and an entry reaching past the
        // list would be read out of bounds. With n = 13 at position 1, the list must hold 15
        // bytes, and the next entry starts at 15.
        if (n < kDeviceCodeSize || at + 1 + n > list.size()) break;
        const auto* code = reinterpret_cast<const char*>(&list[at + 1]);
        const auto* name = code + kDeviceCodeSize;
        const std::size_t nameLength = n - kDeviceCodeSize;
        // Stops at a zero byte, so a name padded with zeros still matches.
        const std::string product(name, strnlen(name, nameLength));
        if (product == kProductName) return std::string(code, strnlen(code, kDeviceCodeSize));
        at += 1 + n;
    }
    Fail({Kind::NoTargetDevice, kQueryDevice});
    return {};
}

bool InquiryCommands::SelectDevice(const std::string& code) {
    uint8_t frame[2 + kDeviceCodeSize + 1] = {kSelectDevice, kDeviceCodeSize};
    // A code cut short at a zero byte in the list goes back with that zero.
    for (std::size_t i = 0; i < kDeviceCodeSize; ++i)
        frame[2 + i] = i < code.size() ? static_cast<uint8_t>(code[i]) : 0;
    // The checksum runs over the whole frame including its own place, which must therefore be 0
    // while it is summed.
    frame[sizeof frame - 1] = 0;
    frame[sizeof frame - 1] = Checksum(frame);
    SendFrame(frame, sizeof frame);
    return AcknowledgedWithErrorCode();
}

// The list of modes is read to clear it from the port and then dropped; SelectClockMode sends mode
// 0 whatever it says.
bool InquiryCommands::QueryClockMode() {
    constexpr uint8_t response = kQueryClockMode + kInquiryAnswerOffset;
    uint8_t first = 0;
    if (!Ask(kQueryClockMode, first) || !ExpectResponse(first, response)) return false;
    std::vector<uint8_t> modes;
    return ReadAnswer(response, modes);
}

bool InquiryCommands::SelectClockMode() {
    SendFrame(kSelectClockModeFrame, sizeof kSelectClockModeFrame);
    return AcknowledgedWithErrorCode();
}

// The ACK still arrives at the old rate, so the port changes only after it. From 19200 with
// multiplier 6, the new rate is 115200 and r is 1152; with a clock of 2000 the frame is 3F 07 04
// 80 07 D0 01 01 00 5D.
bool InquiryCommands::SetBitRate(int32_t multiplier, uint16_t clock) {
    const int32_t newRate = Port.Rate() * multiplier;
    const uint32_t r = static_cast<uint32_t>(newRate) / 100;  // units of 100 bit/s
    uint8_t frame[] = {kSetBitRate,
                       kSetBitRateSize,
                       static_cast<uint8_t>(r >> 8),
                       static_cast<uint8_t>(r),
                       static_cast<uint8_t>(clock >> 8),
                       static_cast<uint8_t>(clock),
                       kRatioCount,
                       kRatio1,
                       kRatio2,
                       0};
    frame[sizeof frame - 1] = Checksum(frame);
    SendFrame(frame, sizeof frame);
    if (!AcknowledgedWithErrorCode()) return false;
    // The chip now listens at the new rate: going on at the old one could only fail later, and vaguely.
    return Port.SetRate(newRate) || Fail({Kind::RateNotTaken, kSetBitRate, 0, 0, static_cast<uint32_t>(newRate)});
}

// For commands without data that are answered by a bare ACK.
bool InquiryCommands::SendCommand(uint8_t command) {
    command_ = command;
    SendByte(Port, command);
    const FailedAnswer answer = ReadAcknowledgement(Port, command);
    return !answer.Failed() || Fail(answer);
}

bool InquiryCommands::QueryUserArea() {
    constexpr uint8_t response = kQueryUserArea + kInquiryAnswerOffset;
    uint8_t first = 0;
    if (!Ask(kQueryUserArea, first) || !ExpectResponse(first, response)) return false;
    std::vector<uint8_t> area;
    return ReadAnswer(response, area, /*testChecksum=*/false);
}

// The first two data bytes are the unit, high byte first: 00 80 gives 128. Any further bytes are
// ignored.
uint32_t InquiryCommands::QueryProgramUnit() {
    constexpr uint8_t response = kQueryProgramUnit + kInquiryAnswerOffset;
    uint8_t first = 0;
    if (!Ask(kQueryProgramUnit, first) || !ExpectResponse(first, response)) return 0;
    std::vector<uint8_t> unit;
    if (!ReadAnswer(response, unit)) return 0;
    // Fewer than two data bytes carry no unit: taken as a failure.
    const uint32_t bytes = unit.size() < 2 ? 0 : unit[0] * 256u + unit[1];
    // The number of data bytes goes along, which tells an answer that was too short from a unit of
    // zero.
    if (bytes == 0) Fail({Kind::NoProgramUnit, kQueryProgramUnit, 0, 0, static_cast<uint32_t>(unit.size())});
    return bytes;
}

}  // namespace zantor
