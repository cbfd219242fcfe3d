// The host side of the line in tests: a SerialPort with short, bounded waits
// and the exchanges of a write job as small steps that tests combine.
#pragma once

#include "SerialPort.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zantor::simtest {

using Bytes = std::vector<uint8_t>;
using PageData = std::array<uint8_t, 256>;
using Pages = std::map<unsigned, PageData>;

constexpr int kHandshakeRate = 19200;
constexpr int kMonitorRate = 115200;
constexpr std::size_t kEraseAnswer = 11;  // the monitor's count 12: the count, 9 progress bytes and 'S'
constexpr uint32_t kFlashSize = 0x80000;

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class TestHost {
public:
    bool Open(const std::string& path, int rate);
    void Close() { port_.Close(); }
    void SetRate(int rate) { port_.SetRate(rate); }
    int Rate() const { return port_.Rate(); }
    void SetTimeout(std::chrono::milliseconds timeout) { port_.SetReadTimeout(timeout); }

    void Send(std::span<const uint8_t> bytes);
    void Send(std::initializer_list<uint8_t> bytes) { Send(Bytes(bytes)); }
    // Up to `count` bytes; fewer when the line stays silent past the timeout.
    Bytes Receive(std::size_t count);
    Bytes Exchange(std::initializer_list<uint8_t> bytes, std::size_t answer);
    // Receive, with when its first and its last byte were taken off the line.
    struct Seen {
        Bytes bytes;
        std::chrono::steady_clock::time_point first{};
        std::chrono::steady_clock::time_point last{};
    };
    Seen ReceiveSeen(std::size_t count);
    // One byte if any arrives within ReadAvailable's polling bound.
    std::string Poll();

private:
    SerialPort port_;
};

// A page of bytes that a line in cooked mode would mangle (CR, LF, XON, ^C).
PageData PatternPage(unsigned seed);
// Half h (0 or 1) of PatternPage(seed), as one programming frame carries it.
Bytes PatternHalf(unsigned seed, unsigned half);
// What the simulated flash must hold after `pages` were programmed.
Bytes ExpectedImage(const Pages& pages);

// Steps of a write job; each uses gtest assertions, so callers wrap them in
// ASSERT_NO_FATAL_FAILURE.
// Zero bursts until one is answered; `answeredAt` gets the burst number.
void Handshake(TestHost& host, std::size_t burstLength, uint8_t answerToU, unsigned& answeredAt);
// Handshake, boot program and accept byte; the line stays open at 19200.
void ClassicBootProgram(TestHost& host, const std::string& path);
// The same, then the reopen at `reopenRate`.
void ClassicEntry(TestHost& host, const std::string& path, int reopenRate = 115200);
// The device list's data bytes (without response byte, size and checksum).
void QueryDevice(TestHost& host, Bytes& list);
// The code of the entry named exactly "HD64F3069"; empty when there is none.
std::string CodeFor(const Bytes& list, const std::string& product);
// The whole command series; with `stopBefore` set, it stops before sending
// that command (0x10, 0x21, 0x11, 0x3F, 0x06, 0x25, 0x27, 0x40 or 0x43).
// `clock` in units of 0.01 MHz, as the rate frame carries it.
void InquiryEntry(TestHost& host, const std::string& path, int clock, int multiplier, uint8_t stopBefore = 0);
void MonitorEntry(TestHost& host, const std::string& path);
void WritePageFrames(TestHost& host, const Pages& pages);
Bytes ProgrammingFrame(uint32_t address, std::span<const uint8_t> data);
void WriteProgrammingFrames(TestHost& host, const Pages& pages);

Bytes BitRateFrame(int newRate, int clock);
Bytes SelectDeviceFrame(const std::string& code);

// Frames as bytes, for sums in tests.
uint8_t Checksum(std::span<const uint8_t> bytes);
Bytes WithChecksum(Bytes frame);

}  // namespace zantor::simtest
