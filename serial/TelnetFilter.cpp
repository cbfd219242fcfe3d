#include "TelnetFilter.h"

namespace zantor::telnet {

void AppendEscaped(std::vector<uint8_t>& out, std::span<const uint8_t> data) {
    for (const uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac) out.push_back(kIac);
    }
}

std::vector<uint8_t> Negotiation(uint8_t verb, uint8_t option) { return {kIac, verb, option}; }

std::vector<uint8_t> Subnegotiation(uint8_t option, std::span<const uint8_t> payload) {
    std::vector<uint8_t> out{kIac, kSb, option};
    AppendEscaped(out, payload);
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

void TelnetFilter::AfterIac(uint8_t byte, std::vector<uint8_t>& data, std::vector<TelnetEvent>& events) {
    switch (byte) {
    case kIac:
        data.push_back(kIac);
        state_ = State::Data;
        return;
    case kWill:
    case kWont:
    case kDo:
    case kDont:
        verb_ = byte;
        state_ = State::Verb;
        return;
    case kSb:
        state_ = State::SbOption;
        return;
    default:
        events.push_back({TelnetEvent::Kind::Command, byte, {}});
        state_ = State::Data;
        return;
    }
}

void TelnetFilter::Feed(std::span<const uint8_t> bytes, std::vector<uint8_t>& data,
                        std::vector<TelnetEvent>& events) {
    for (const uint8_t byte : bytes) {
        switch (state_) {
        case State::Data:
            if (byte == kIac)
                state_ = State::Iac;
            else
                data.push_back(byte);
            break;
        case State::Iac:
            AfterIac(byte, data, events);
            break;
        case State::Verb: {
            using K = TelnetEvent::Kind;
            const K kind = verb_ == kWill ? K::Will : verb_ == kWont ? K::Wont : verb_ == kDo ? K::Do : K::Dont;
            events.push_back({kind, byte, {}});
            state_ = State::Data;
            break;
        }
        case State::SbOption:
            sbOption_ = byte;
            sb_.clear();
            sbTooLong_ = false;
            state_ = State::Sb;
            break;
        case State::Sb:
            if (byte == kIac) {
                state_ = State::SbIac;
                break;
            }
            [[fallthrough]];
        case State::SbIac:
            if (state_ == State::SbIac && byte == kSe) {
                if (!sbTooLong_) events.push_back({TelnetEvent::Kind::Subnegotiation, sbOption_, sb_});
                sb_.clear();
                state_ = State::Data;
                break;
            }
            if (state_ == State::SbIac && byte != kIac) {
                sb_.clear();
                AfterIac(byte, data, events);
                break;
            }
            // A payload byte (an IAC IAC is one 0xFF).
            if (sb_.size() < kMaxSubnegotiation)
                sb_.push_back(byte);
            else
                sbTooLong_ = true;
            state_ = State::Sb;
            break;
        }
    }
}

}  // namespace zantor::telnet
