// Telnet framing (RFC 854/855) as both ends of an RFC 2217 line need it: the
// bytes we put on the wire and the peer's stream split into data and events.
// Standard C++ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zantor::telnet {

inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                         kSb = 250, kSe = 240;
inline constexpr uint8_t kBinary = 0, kComPortOption = 44;

// Doubles every 0xFF of `data` onto `out`.
void AppendEscaped(std::vector<uint8_t>& out, std::span<const uint8_t> data);
// IAC verb option.
std::vector<uint8_t> Negotiation(uint8_t verb, uint8_t option);
// IAC SB option <payload, 0xFF doubled> IAC SE.
std::vector<uint8_t> Subnegotiation(uint8_t option, std::span<const uint8_t> payload);

struct TelnetEvent {
    enum class Kind { Will, Wont, Do, Dont, Subnegotiation, Command };
    Kind kind;
    uint8_t option = 0;            // the option, or the command byte for Kind::Command
    std::vector<uint8_t> payload;  // Subnegotiation: the bytes after the option, undoubled

    bool operator==(const TelnetEvent&) const = default;
};

// Splits a peer's byte stream into data and Telnet events, wherever they fall,
// also split across calls. Bounded: a subnegotiation longer than
// kMaxSubnegotiation is dropped whole (never taken for data, never grows memory).
//
// An IAC inside a subnegotiation followed by anything but IAC or SE ends the
// subnegotiation unfinished (dropped); that byte is then read as following a
// plain IAC, so a peer that lost its place resynchronises at its next command.
class TelnetFilter {
public:
    static constexpr std::size_t kMaxSubnegotiation = 64;
    TelnetFilter() { sb_.reserve(kMaxSubnegotiation); }
    void Feed(std::span<const uint8_t> bytes, std::vector<uint8_t>& data,
              std::vector<TelnetEvent>& events);

    // What the filter holds between calls: never more than kMaxSubnegotiation.
    std::size_t HeldCapacity() const { return sb_.capacity(); }

private:
    enum class State { Data, Iac, Verb, SbOption, Sb, SbIac };
    void AfterIac(uint8_t byte, std::vector<uint8_t>& data, std::vector<TelnetEvent>& events);

    State state_ = State::Data;
    uint8_t verb_ = 0;
    uint8_t sbOption_ = 0;
    bool sbTooLong_ = false;
    std::vector<uint8_t> sb_;
};

}  // namespace zantor::telnet
