// The bit-rate handshake that the classic and the inquiry/selection boot
// modes share: zero bursts until the chip has measured the rate, then "U".
#pragma once

#include "SerialPort.h"

#include <cstdint>
#include <string>

namespace zantor {

namespace handshake {
inline constexpr int kMaxBursts = 6;            // the sixth burst fails whatever comes back
inline constexpr uint8_t kBurstAnswer = 0x00;   // chip: rate measured
inline constexpr uint8_t kRateConfirm = 0x55;   // host: "U"
}  // namespace handshake

// How the handshake ended, with what a note on it needs.
struct HandshakeResult {
    enum class Outcome {
        Done,
        NoBurstAnswer,     // every burst went unanswered
        LateBurstAnswer,   // only the last burst was answered, which does not count
        WrongBurstAnswer,  // a byte other than 0x00
        NoConfirmAnswer,   // nothing came back for 0x55
        WrongConfirmAnswer,
    };
    Outcome outcome = Outcome::Done;
    int bursts = 0;        // bursts sent
    uint32_t burstLength = 0;
    int32_t rate = 0;      // bit/s of the bursts
    uint8_t got = 0;       // the wrong byte
    uint8_t expected = 0;  // the byte that was due in its place

    bool Done() const { return outcome == Outcome::Done; }
};

// Zero bursts of `burstLength` until the chip answers 0x00, then 0x55 for the
// family's `confirmAnswer`.
HandshakeResult BitRateHandshake(SerialPort& port, uint32_t burstLength, uint8_t confirmAnswer);

// Why a handshake failed and what to check on the board, for the diagnostics.
std::string Explain(const HandshakeResult& result);

}  // namespace zantor
