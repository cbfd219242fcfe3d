#include "BitRateHandshake.h"

#include "HexByte.h"
#include "PortExchange.h"

#include <string>
#include <vector>

namespace zantor {

HandshakeResult BitRateHandshake(SerialPort& port, uint32_t burstLength, uint8_t confirmAnswer) {
    using Outcome = HandshakeResult::Outcome;
    HandshakeResult result{Outcome::Done, 0, burstLength, port.Rate()};
    const std::vector<uint8_t> burst(burstLength, 0x00);
    std::string answer;
    for (int sent = 1; sent <= handshake::kMaxBursts; ++sent) {
        port.Write(burst.data(), burstLength);
        result.bursts = sent;
        port.ReadAvailable(1, answer);
        // Only the answers to the first five bursts count.
        if (sent == handshake::kMaxBursts) {
            result.outcome = answer.empty() ? Outcome::NoBurstAnswer : Outcome::LateBurstAnswer;
            return result;
        }
        if (!answer.empty()) break;
    }
    if (static_cast<uint8_t>(answer[0]) != handshake::kBurstAnswer) {
        result.outcome = Outcome::WrongBurstAnswer;
        result.got = static_cast<uint8_t>(answer[0]);
        result.expected = handshake::kBurstAnswer;
        return result;
    }
    uint8_t confirm = 0;
    if (!ExchangeByte(port, handshake::kRateConfirm, confirm)) {
        result.outcome = Outcome::NoConfirmAnswer;
    } else if (confirm != confirmAnswer) {
        result.outcome = Outcome::WrongConfirmAnswer;
        result.got = confirm;
        result.expected = confirmAnswer;
    }
    return result;
}

std::string Explain(const HandshakeResult& result) {
    using Outcome = HandshakeResult::Outcome;
    const std::string bursts = " of 0x00 at " + std::to_string(result.rate) + " bit/s";
    constexpr const char* kBoard = "is the board in boot mode (mode pins, FWE) and freshly reset";
    switch (result.outcome) {
    case Outcome::Done: return "";
    case Outcome::NoBurstAnswer:
        return "no answer to " + std::to_string(result.bursts) + " bursts" + bursts + ": " + kBoard +
               ", and are TX and RX crossed?";
    case Outcome::LateBurstAnswer:
        return "the chip answered only burst " + std::to_string(result.bursts) + bursts + ", after the " +
               std::to_string(result.bursts - 1) + " that count went unanswered: " + kBoard + "?";
    case Outcome::WrongBurstAnswer:
        return "the chip answered burst " + std::to_string(result.bursts) + bursts + " with " + HexByte(result.got) +
               " where " + HexByte(result.expected) + " was due";
    case Outcome::NoConfirmAnswer:
        return "the chip answered burst " + std::to_string(result.bursts) + bursts + ", but not " +
               HexByte(handshake::kRateConfirm) + " within the time-out";
    case Outcome::WrongConfirmAnswer:
        return "the chip answered " + HexByte(handshake::kRateConfirm) + " with " + HexByte(result.got) + " where " +
               HexByte(result.expected) + " was due: is the chosen device the one on the board?";
    }
    return "";
}

}  // namespace zantor
