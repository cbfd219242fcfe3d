// The server's half of Telnet option negotiation: BINARY both ways and
// COM-PORT-OPTION taken, every other option refused, and no request answered
// that would not change an option's state, so that two peers never loop.
#pragma once

#include "TelnetFilter.h"

#include <cstdint>
#include <vector>

namespace zantor::sim {

class TelnetOptions {
public:
    // What the server asks for as soon as a client connects.
    std::vector<uint8_t> Opening();
    // The reply to a WILL, WONT, DO or DONT; empty when none is due.
    std::vector<uint8_t> Answer(const telnet::TelnetEvent& event);

private:
    struct State {
        bool enabled = false;
        bool asked = false;  // our request is out and not yet answered
    };
    static constexpr int kBinarySlot = 0;
    static constexpr int kComPortSlot = 1;
    static int Slot(uint8_t option);

    std::vector<uint8_t> Enable(State* side, uint8_t option, uint8_t agree);
    std::vector<uint8_t> Disable(State* side, uint8_t option, uint8_t confirm);

    State server_[2];  // options the server performs (WILL/WONT from us)
    State client_[2];  // options the client performs (DO/DONT from us)
};

}  // namespace zantor::sim
