#include "BitRateHandshake.h"

#include "PortExchange.h"

#include <string>
#include <vector>

namespace zantor {

bool BitRateHandshake(SerialPort& port, uint32_t burstLength, uint8_t confirmAnswer) {
    const std::vector<uint8_t> burst(burstLength, 0x00);
    std::string answer;
    for (int sent = 1; sent <= handshake::kMaxBursts; ++sent) {
        port.Write(burst.data(), burstLength);
        port.ReadAvailable(1, answer);
        // Only the answers to the first five bursts count.
        if (sent == handshake::kMaxBursts) return false;
        if (!answer.empty()) break;
    }
    if (static_cast<uint8_t>(answer[0]) != handshake::kBurstAnswer) return false;
    uint8_t confirm = 0;
    return ExchangeByte(port, handshake::kRateConfirm, confirm) && confirm == confirmAnswer;
}

}  // namespace zantor
