/*
 * Sends go straight to the socket through SendRaw, while receiving goes through Pump, which reads
 * once, lets the filter split plain data from Telnet events and queues each kind. Answer, Data and
 * SeesClose loop over Pump until their condition or deadline is met. Data or negotiations that
 * arrive while a test waits for an answer stay queued for later calls. Once the peer has closed,
 * Pump reads no more, but what is already queued can still be fetched.
 */
#include "TelnetClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zantor::simtest {

using namespace telnet;
using Clock = std::chrono::steady_clock;

bool TelnetClient::Connect(const std::string& name) {
    const std::string prefix = "rfc2217://127.0.0.1:";
    // Searching backwards from position 0 can match only there, so this tests for the prefix at
    // the start.
    if (name.rfind(prefix, 0) != 0) return false;
    const int port = std::stoi(name.substr(prefix.size()));
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

void TelnetClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void TelnetClient::SendRaw(std::span<const uint8_t> bytes) {
    std::size_t at = 0;
    while (fd_ >= 0 && at < bytes.size()) {
        // A send may take only part of the bytes, so `at` moves on by what was taken. MSG_NOSIGNAL
        // turns a write to a closed peer into an error return, where SIGPIPE would end the test
        // process.
        const ssize_t put = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (put <= 0) return;
        at += static_cast<std::size_t>(put);
    }
}

void TelnetClient::SendData(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    AppendEscaped(out, data);
    SendRaw(out);
}

void TelnetClient::Negotiate() {
    std::vector<uint8_t> out;
    for (const auto& [verb, option] : {std::pair{kWill, kComPortOption}, std::pair{kWill, kBinary}, std::pair{kDo, kBinary}}) {
        const auto bytes = Negotiation(verb, option);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    SendRaw(out);
}

void TelnetClient::Command(uint8_t code, std::span<const uint8_t> value) {
    std::vector<uint8_t> payload{code};
    payload.insert(payload.end(), value.begin(), value.end());
    SendRaw(Subnegotiation(kComPortOption, payload));
}

// High byte first, as the option carries it: 115200 is 0x0001C200 and gives 00 01 C2 00.
std::vector<uint8_t> TelnetClient::Rate(uint32_t rate) {
    return {uint8_t(rate >> 24), uint8_t(rate >> 16), uint8_t(rate >> 8), uint8_t(rate)};
}

bool TelnetClient::Pump(Clock::time_point until) {
    if (fd_ < 0 || closedByPeer_) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    pollfd fd{fd_, POLLIN, 0};
    // A negative timeout would make poll wait forever, so a deadline already past becomes 0, which
    // still picks up bytes that have landed.
    if (::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return false;
    uint8_t buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
        closedByPeer_ = true;
        return false;
    }
    std::vector<TelnetEvent> events;
    filter_.Feed(std::span(buffer, static_cast<std::size_t>(got)), data_, events);
    for (auto& event : events) {
        if (event.kind == TelnetEvent::Kind::Subnegotiation)
            answers_.push_back(std::move(event));
        else
            negotiations_.push_back(std::move(event));
    }
    return true;
}

std::optional<std::vector<uint8_t>> TelnetClient::Answer(uint8_t code, std::chrono::milliseconds bound) {
    const auto until = Clock::now() + bound;
    for (;;) {
        // The queue is searched before the clock is checked, so an answer already received counts
        // even when the bound has run out.
        while (!answers_.empty()) {
            const TelnetEvent event = std::move(answers_.front());
            answers_.erase(answers_.begin());
            if (event.option == kComPortOption && !event.payload.empty() && event.payload[0] == code)
                return std::vector<uint8_t>(event.payload.begin() + 1, event.payload.end());
        }
        if (Clock::now() >= until) return std::nullopt;
        Pump(until);
        // After a close Pump returns at once, so without this check the loop would spin until the
        // deadline.
        if (closedByPeer_ && answers_.empty()) return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> TelnetClient::Ask(uint8_t code, std::span<const uint8_t> value) {
    Command(code, value);
    // A server's answer carries the command's code plus 100: command 1 is answered by 101.
    return Answer(static_cast<uint8_t>(code + 100));
}

std::vector<uint8_t> TelnetClient::Data(std::size_t count, std::chrono::milliseconds bound) {
    const auto until = Clock::now() + bound;
    while (data_.size() < count && Clock::now() < until && !closedByPeer_) Pump(until);
    // Bytes beyond `count` stay in data_ for the next call.
    const std::size_t take = std::min(count, data_.size());
    std::vector<uint8_t> got(data_.begin(), data_.begin() + static_cast<long>(take));
    data_.erase(data_.begin(), data_.begin() + static_cast<long>(take));
    return got;
}

bool TelnetClient::SeesClose(std::chrono::milliseconds bound) {
    const auto until = Clock::now() + bound;
    while (!closedByPeer_ && Clock::now() < until) Pump(until);
    return closedByPeer_;
}

}  // namespace zantor::simtest
