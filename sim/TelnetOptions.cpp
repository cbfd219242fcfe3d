#include "TelnetOptions.h"

#include <tuple>

namespace zantor::sim {

using namespace telnet;

int TelnetOptions::Slot(uint8_t option) {
    if (option == kBinary) return kBinarySlot;
    if (option == kComPortOption) return kComPortSlot;
    return -1;
}

std::vector<uint8_t> TelnetOptions::Opening() {
    std::vector<uint8_t> out;
    for (const auto& [verb, option, state] :
         {std::tuple{kWill, kBinary, &server_[kBinarySlot]}, std::tuple{kDo, kBinary, &client_[kBinarySlot]},
          std::tuple{kDo, kComPortOption, &client_[kComPortSlot]}}) {
        state->asked = true;
        const auto bytes = Negotiation(verb, option);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<uint8_t> TelnetOptions::Answer(const TelnetEvent& event) {
    const int slot = Slot(event.option);
    switch (event.kind) {
    case TelnetEvent::Kind::Do:
        if (slot < 0) return Negotiation(kWont, event.option);
        return Enable(&server_[slot], event.option, kWill);
    case TelnetEvent::Kind::Will:
        if (slot < 0) return Negotiation(kDont, event.option);
        return Enable(&client_[slot], event.option, kDo);
    case TelnetEvent::Kind::Dont:
        if (slot < 0) return {};
        return Disable(&server_[slot], event.option, kWont);
    case TelnetEvent::Kind::Wont:
        if (slot < 0) return {};
        return Disable(&client_[slot], event.option, kDont);
    default:
        return {};
    }
}

std::vector<uint8_t> TelnetOptions::Enable(State* side, uint8_t option, uint8_t agree) {
    const bool answered = side->asked;
    side->asked = false;
    if (side->enabled) return {};
    side->enabled = true;
    return answered ? std::vector<uint8_t>{} : Negotiation(agree, option);
}

std::vector<uint8_t> TelnetOptions::Disable(State* side, uint8_t option, uint8_t confirm) {
    const bool answered = side->asked;
    side->asked = false;
    if (!side->enabled) return {};
    side->enabled = false;
    return answered ? std::vector<uint8_t>{} : Negotiation(confirm, option);
}

}  // namespace zantor::sim
