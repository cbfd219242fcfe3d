// Serves the pseudo-terminal's host end as an RFC 2217 port on 127.0.0.1, as
// ser2net would serve a serial device: one client; the line's settings it
// asks for applied to the pseudo-terminal, where the chip checks them; its
// data relayed with 0xFF doubled; its leaving seen by the chip as the host's
// close. Runs on a thread of its own so that the chip needs no change.
#pragma once

#include "ModemLines.h"
#include "UniqueFd.h"

#include <cstdint>
#include <string>
#include <thread>

namespace zantor::sim {

class Rfc2217Bridge {
public:
    // Listens on 127.0.0.1:`port` (0: a free port) at once, so that a client
    // may connect as soon as the port is told; throws SimFailure.
    Rfc2217Bridge(uint16_t port, std::string devicePath, ModemLines& lines);
    Rfc2217Bridge(const Rfc2217Bridge&) = delete;
    Rfc2217Bridge& operator=(const Rfc2217Bridge&) = delete;
    // Drops the client, if any, and waits for the thread.
    ~Rfc2217Bridge();

    uint16_t Port() const { return port_; }
    // The name a host gives as its port.
    std::string PortName() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

    // Stops the thread; afterwards Failure() may be read.
    void Stop();
    // Why the bridge gave up, when it did; empty otherwise.
    const std::string& Failure() const { return failure_; }

private:
    void Run();
    void Serve(UniqueFd client);

    UniqueFd listener_;
    UniqueFd stop_;
    uint16_t port_ = 0;
    std::string devicePath_;
    ModemLines& lines_;
    std::string failure_;
    std::thread thread_;
};

}  // namespace zantor::sim
