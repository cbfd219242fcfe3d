#include "FailedAnswer.h"

#include "HexByte.h"
#include "InquiryProtocol.h"
#include "VerifyProtocol.h"

namespace zantor::inquiry {

namespace {

struct Named {
    uint8_t value;
    const char* name;
};

constexpr Named kCommandNames[] = {
    {kQueryDevice, "device inquiry"},
    {kSelectDevice, "device selection"},
    {kQueryClockMode, "clock mode inquiry"},
    {kSelectClockMode, "clock mode selection"},
    {kSetBitRate, "new bit rate"},
    {kConfirmBitRate, "new bit rate confirmation"},
    {kQueryUserArea, "user area inquiry"},
    {kQueryProgramUnit, "programming unit inquiry"},
    {kEraseAll, "erase"},
    {kEnterProgramming, "programming"},
    {kProgram, "programming frame"},
    {kQueryRatios, "multiplication ratio inquiry"},
    {kQueryFrequencies, "operating frequency inquiry"},
    {kQueryUserBootArea, "user boot area inquiry"},
    {kQueryEraseBlocks, "erase block inquiry"},
    {kBlockErase, "block erase"},
    {kMemoryRead, "memory read"},
    {kUserMatSum, "user area sum check"},
};

// Searched, never indexed: a code the chip does not define finds no name.
constexpr Named kErrorNames[] = {
    {0x11, "checksum"},
    {0x21, "device code"},
    {0x22, "clock mode"},
    {0x24, "bit rate selection"},
    {0x25, "input frequency"},
    {0x26, "multiplication ratio"},
    {0x27, "operating frequency"},
    {0x29, "block number"},
    {0x2A, "address"},
    {0x2B, "data size"},
    {0x51, "erasure"},
    {0x52, "not erased"},
    {0x53, "programming"},
    {0x54, "selection"},
    {0x80, "command"},
};

template <std::size_t N>
const char* Find(const Named (&table)[N], uint8_t value) {
    for (const Named& row : table)
        if (row.value == value) return row.name;
    return nullptr;
}

// ACK and NAK are what a wrong single-byte answer usually is.
std::string ByteText(uint8_t byte) {
    if (byte == kAck) return HexByte(byte) + " (ACK)";
    if (byte == kNak) return HexByte(byte) + " (NAK)";
    return HexByte(byte);
}

std::string Bytes(uint32_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

std::string Times(uint32_t count) { return count > 1 ? " " + std::to_string(count) + " times" : ""; }

}  // namespace

std::string CommandName(uint8_t command) {
    if (const char* name = Find(kCommandNames, command)) return name;
    return "command " + HexByte(command);
}

const char* ErrorCodeName(uint8_t code) { return Find(kErrorNames, code); }

std::string Explain(const FailedAnswer& failure, std::string_view subject) {
    const std::string what = subject.empty() ? CommandName(failure.command) : std::string(subject);
    using Kind = FailedAnswer::Kind;
    switch (failure.kind) {
    case Kind::None: return "";
    case Kind::Missing:
        if (failure.count == 0) return "no answer to the " + what + " within the time-out";
        return "the chip's answer to the " + what + " broke off after " + Bytes(failure.count) +
               " (no more within the time-out)";
    case Kind::Refused: {
        const char* name = ErrorCodeName(failure.byte);
        return "the chip refused the " + what + Times(failure.count) + ": error " + HexByte(failure.byte) + ", " +
               (name ? name : "a code the chip does not define");
    }
    case Kind::CodeMissing:
        return "the chip refused the " + what + " (" + HexByte(failure.command | kErrorFlag) +
               ") but sent no error code within the time-out";
    case Kind::WrongByte:
        return "the chip answered the " + what + Times(failure.count) + " with " + ByteText(failure.byte) +
               " where " + ByteText(failure.expected) + " was due";
    case Kind::BadChecksum: return "the chip's answer to the " + what + " has a wrong checksum";
    case Kind::NoTargetDevice: return std::string("the chip's device list names no ") + kProductName;
    case Kind::NoProgramUnit:
        if (failure.count < 2)
            return "the chip answered the " + what + " with " + Bytes(failure.count) +
                   " of data, too few for a unit";
        return "the chip answered the " + what + " with a unit of 0 bytes";
    case Kind::RateNotTaken:
        return "the chip took the " + what + " (" + std::to_string(failure.count) +
               " bit/s), but the serial port did not: the adapter or its server cannot make that rate";
    }
    return "";
}

}  // namespace zantor::inquiry
