// A bare RFC 2217 client over a TCP socket for the simulator's network port:
// it sends exactly the bytes a test gives it and sorts what comes back into
// data and Telnet events. Every wait is bounded.
#pragma once

#include "TelnetFilter.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zantor::simtest {

class TelnetClient {
public:
    TelnetClient() = default;
    TelnetClient(const TelnetClient&) = delete;
    TelnetClient& operator=(const TelnetClient&) = delete;
    ~TelnetClient() { Close(); }

    // `name` as the simulator prints it: rfc2217://127.0.0.1:PORT.
    bool Connect(const std::string& name);
    void Close();

    void SendRaw(std::span<const uint8_t> bytes);
    void SendRaw(std::initializer_list<uint8_t> bytes) { SendRaw(std::vector<uint8_t>(bytes)); }
    // Data bytes, 0xFF doubled.
    void SendData(std::span<const uint8_t> data);
    // IAC WILL COM-PORT-OPTION, IAC WILL BINARY, IAC DO BINARY.
    void Negotiate();
    // One COM-PORT-OPTION command: code and value.
    void Command(uint8_t code, std::span<const uint8_t> value);
    void Command(uint8_t code, std::initializer_list<uint8_t> value) { Command(code, std::vector<uint8_t>(value)); }
    static std::vector<uint8_t> Rate(uint32_t rate);

    // The payload (after the code) of the next COM-PORT-OPTION answer with
    // this code; nullopt when none comes within the bound. Answers with other
    // codes before it are dropped.
    std::optional<std::vector<uint8_t>> Answer(uint8_t code, std::chrono::milliseconds bound = kBound);
    // Sends the command and returns its answer's payload.
    std::optional<std::vector<uint8_t>> Ask(uint8_t code, std::span<const uint8_t> value);
    std::optional<std::vector<uint8_t>> Ask(uint8_t code, std::initializer_list<uint8_t> value) {
        return Ask(code, std::vector<uint8_t>(value));
    }
    // Up to `count` data bytes; fewer when nothing more comes within the bound.
    std::vector<uint8_t> Data(std::size_t count, std::chrono::milliseconds bound = kBound);
    // Every negotiation (not subnegotiation) event seen so far.
    const std::vector<telnet::TelnetEvent>& Negotiations() const { return negotiations_; }
    // True when the server closed the connection within the bound.
    bool SeesClose(std::chrono::milliseconds bound);

    static constexpr std::chrono::milliseconds kBound{3000};

private:
    // Reads once, waiting up to `until`; false when nothing came (or the peer closed).
    bool Pump(std::chrono::steady_clock::time_point until);

    int fd_ = -1;
    bool closedByPeer_ = false;
    telnet::TelnetFilter filter_;
    std::vector<uint8_t> data_;
    std::vector<telnet::TelnetEvent> answers_;
    std::vector<telnet::TelnetEvent> negotiations_;
};

}  // namespace zantor::simtest
