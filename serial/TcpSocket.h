// One TCP connection, the only part of the network line that differs between
// systems: BSD sockets here, Winsock on Windows. Non-blocking throughout;
// every wait has a limit and Wake() ends it at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zantor {

class TcpSocket {
public:
    enum class Ready { Yes, TimedOut, Woken, Failed };
    enum class Refusal { None, NoSuchHost, Failed };

    virtual ~TcpSocket() = default;

    // Resolves `host` and connects to its first address that answers within
    // `limit`, with Nagle's delay off. On failure `error` gives the reason.
    virtual Refusal Connect(const std::string& host, const std::string& port, std::chrono::milliseconds limit,
                            std::string& error) = 0;
    virtual void Close() = 0;

    // Without waiting: bytes moved, 0 when none could be, -1 when the
    // connection is closed or broken.
    virtual long Receive(uint8_t* dst, std::size_t max) = 0;
    virtual long Send(const uint8_t* src, std::size_t count) = 0;
    // Until bytes can be received (or the peer closed), or sent.
    virtual Ready WaitReceivable(std::chrono::milliseconds limit) = 0;
    virtual Ready WaitSendable(std::chrono::milliseconds limit) = 0;
    // Sleeps for `span`, whatever the socket does; Woken when Wake() ended it.
    virtual Ready Pause(std::chrono::microseconds span) = 0;

    // Callable from any thread, for good: every wait, also Connect's, ends.
    virtual void Wake() = 0;
};

std::unique_ptr<TcpSocket> MakeTcpSocket();

// The numeric addresses `host` resolves to ("127.0.0.1", "::1"); empty when
// it does not. Blocks for as long as the system's resolver takes.
std::vector<std::string> ResolveHostAddresses(const std::string& host);

}  // namespace zantor
