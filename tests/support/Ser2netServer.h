// A real ser2net serving devices as RFC 2217 ports on loopback, one port per
// device, started from a configuration file of its own and always stopped
// when the object goes (also when a test fails half-way).
//
// Run in the foreground (-n) with its log on stdout (-d) into a file, and
// without UUCP locks (-u): a test's pseudo-terminals need none, a killed
// server would leave them behind, and a user who is not root may not write
// /run/lock. It works the same as root and as any other user.
#pragma once

#include "ChildProcess.h"
#include "LoopbackPorts.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zantor::test {

class Ser2netServer {
public:
    // `folder` takes the configuration and the log; `devices` are paths such
    // as /dev/pts/7, opened by ser2net when a client connects.
    // `options` go into each connection's options (YAML, "banner: ...").
    Ser2netServer(const std::string& program, const std::string& folder, const std::vector<std::string>& devices,
                  const std::vector<std::string>& options = {})
        : program_(program), config_(folder + "ser2net.yaml"), log_(folder + "ser2net.log"), options_(options) {
        // A port taken by someone else between our pick and ser2net's bind
        // costs one more try with fresh ports.
        for (int attempt = 0; attempt < 5 && !Ok(); ++attempt) Start(devices);
    }
    ~Ser2netServer() { Stop(); }
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    bool Ok() const { return process_ && !ports_.empty(); }
    // What went wrong, for a test's failure message.
    std::string Why() const { return why_ + "\nser2net's log:\n" + ReadWholeFile(log_); }
    const std::vector<uint16_t>& Ports() const { return ports_; }
    std::string PortName(std::size_t device) const {
        return "rfc2217://127.0.0.1:" + std::to_string(ports_.at(device));
    }

    // As a crash or a pulled network cable would: every connection drops at once.
    void Kill() {
        if (process_) process_->Kill();
    }

    // SIGTERM, bounded; SIGKILL after it (ser2net ignores SIGTERM once one
    // of its ports could not be opened).
    void Stop() {
        if (!process_) return;
        process_->Signal(SIGTERM);
        process_->Wait(std::chrono::seconds(2));
        process_.reset();
    }

private:
    void Start(const std::vector<std::string>& devices) {
        Stop();
        ports_ = FreeLoopbackPorts(devices.size());
        if (ports_.empty()) {
            why_ = "no free loopback port";
            return;
        }
        WriteConfig(devices);
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{program_, "-n", "-d", "-u", "-c", config_},
                                                  log_, log_);
        if (!process_->Started() || !WaitUntilListening()) {
            Stop();
            ports_.clear();
        }
    }

    void WriteConfig(const std::vector<std::string>& devices) const {
        std::ofstream out(config_);
        out << "%YAML 1.1\n---\n";
        for (std::size_t i = 0; i < devices.size(); ++i) {
            out << "connection: &board" << i << "\n"
                << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << ports_[i] << "\n"
                << "  connector: serialdev," << devices[i] << ",19200n81,local\n";
            if (!options_.empty()) out << "  options:\n";
            for (const std::string& option : options_) out << "    " << option << "\n";
        }
    }

    bool WaitUntilListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            bool all = true;
            for (const uint16_t port : ports_) all = all && ListensOn(process_->Pid(), port);
            if (all) return true;
            const std::string log = ReadWholeFile(log_);
            if (log.find("Unable to startup network port") != std::string::npos) {
                why_ = "a port was taken before ser2net could bind it";
                return false;
            }
            if (!process_->Running() || std::chrono::steady_clock::now() > deadline) {
                why_ = "ser2net did not come up listening within 5 s";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string program_;
    std::string config_;
    std::string log_;
    std::string why_;
    std::vector<std::string> options_;
    std::vector<uint16_t> ports_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace zantor::test
