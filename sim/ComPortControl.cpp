#include "ComPortControl.h"

#include "ComPortOption.h"
#include "LineSettings.h"

#include <termios.h>

namespace zantor::sim {

namespace {

using namespace rfc2217;
constexpr char kSignatureText[] = "zantor-sim";

termios Get(int fd) {
    termios settings{};
    tcgetattr(fd, &settings);
    return settings;
}

// A value the device cannot take leaves it as it was; the answer tells the
// client what is in effect.
void Put(int fd, const termios& settings) { tcsetattr(fd, TCSANOW, &settings); }

}  // namespace

ComPortControl::Reply ComPortControl::Handle(std::span<const uint8_t> command) {
    Reply reply;
    if (command.empty()) return reply;
    const uint8_t code = command[0];
    const auto value = command.subspan(1);
    const bool oneByte = value.size() == 1;
    auto answer = [&reply, code](std::initializer_list<uint8_t> bytes) {
        reply.answer = {static_cast<uint8_t>(code + kServerOffset)};
        reply.answer.insert(reply.answer.end(), bytes);
    };
    switch (code) {
    case kSignature:
        if (!value.empty()) break;  // the client's own signature: nothing to answer
        answer({});
        reply.answer.insert(reply.answer.end(), std::begin(kSignatureText), std::end(kSignatureText) - 1);
        break;
    case kSetBaudRate:
        if (value.size() != 4) break;
        answer({});
        for (const uint8_t byte : BaudRate(value)) reply.answer.push_back(byte);
        break;
    case kSetDataSize:
        if (oneByte) answer({DataSize(value[0])});
        break;
    case kSetParity:
        if (oneByte) answer({Parity(value[0])});
        break;
    case kSetStopSize:
        if (oneByte) answer({StopSize(value[0])});
        break;
    case kSetControl:
        if (!oneByte) break;
        if (const auto state = Control(value[0])) answer({*state});
        break;
    case kFlowSuspend:
    case kFlowResume:
        if (value.empty()) answer({});
        break;
    case kLineStateMask:
    case kModemStateMask:
        // Never notified, so any mask holds.
        if (oneByte) answer({value[0]});
        break;
    case kPurgeData:
        if (!oneByte || value[0] < 1 || value[0] > 3) break;
        reply.purgeReceived = value[0] != 2;
        reply.purgeTransmit = value[0] != 1;
        tcflush(fd_, value[0] == 1 ? TCIFLUSH : value[0] == 2 ? TCOFLUSH : TCIOFLUSH);
        answer({value[0]});
        break;
    default:
        break;
    }
    return reply;
}

std::vector<uint8_t> ComPortControl::BaudRate(std::span<const uint8_t> value) {
    const uint32_t asked = uint32_t(value[0]) << 24 | uint32_t(value[1]) << 16 | uint32_t(value[2]) << 8 | value[3];
    // Any rate a serial driver could make, as a port server on a real one takes it.
    if (asked != 0 && asked <= 4000000) SetLineRate(fd_, static_cast<long>(asked));
    const auto rate = static_cast<uint32_t>(ReadLineRates(fd_).value_or(LineRates{}).output);
    return {uint8_t(rate >> 24), uint8_t(rate >> 16), uint8_t(rate >> 8), uint8_t(rate)};
}

uint8_t ComPortControl::DataSize(uint8_t value) {
    constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    termios settings = Get(fd_);
    if (value >= 5 && value <= 8) {
        settings.c_cflag = (settings.c_cflag & ~CSIZE) | kSizes[value - 5];
        Put(fd_, settings);
        settings = Get(fd_);
    }
    for (uint8_t size = 5; size <= 8; ++size)
        if ((settings.c_cflag & CSIZE) == kSizes[size - 5]) return size;
    return 8;
}

uint8_t ComPortControl::Parity(uint8_t value) {
    // 1 none, 2 odd, 3 even, 4 mark, 5 space
    constexpr tcflag_t kFlags = PARENB | PARODD | CMSPAR;
    constexpr tcflag_t kParity[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR, PARENB | CMSPAR};
    termios settings = Get(fd_);
    if (value >= 1 && value <= 5) {
        settings.c_cflag = (settings.c_cflag & ~kFlags) | kParity[value - 1];
        Put(fd_, settings);
        settings = Get(fd_);
    }
    const tcflag_t now = settings.c_cflag & kFlags;
    for (uint8_t parity = 1; parity <= 5; ++parity)
        if (now == kParity[parity - 1] || (parity == 1 && (now & PARENB) == 0)) return parity;
    return 1;
}

uint8_t ComPortControl::StopSize(uint8_t value) {
    // 1 one, 2 two; 1.5 (3) is not a setting a POSIX line has.
    termios settings = Get(fd_);
    if (value == 1 || value == 2) {
        settings.c_cflag = value == 2 ? (settings.c_cflag | CSTOPB) : (settings.c_cflag & ~CSTOPB);
        Put(fd_, settings);
        settings = Get(fd_);
    }
    return (settings.c_cflag & CSTOPB) != 0 ? 2 : 1;
}

std::optional<uint8_t> ComPortControl::Control(uint8_t value) {
    using Line = ModemLines::Line;
    termios settings = Get(fd_);
    switch (value) {
    case 1:  // no flow control
        settings.c_cflag &= ~CRTSCTS;
        settings.c_iflag &= ~(IXON | IXOFF);
        Put(fd_, settings);
        break;
    case 2:  // XON/XOFF
        settings.c_cflag &= ~CRTSCTS;
        settings.c_iflag |= IXON | IXOFF;
        Put(fd_, settings);
        break;
    case 3:  // RTS/CTS
        settings.c_cflag |= CRTSCTS;
        settings.c_iflag &= ~(IXON | IXOFF);
        Put(fd_, settings);
        break;
    case 8:
    case 9:
        lines_.Set(Line::Dtr, value == 8);
        return value;
    case 11:
    case 12:
        lines_.Set(Line::Rts, value == 11);
        return value;
    case 7:
        return lines_.Asserted(Line::Dtr) ? 8 : 9;
    case 10:
        return lines_.Asserted(Line::Rts) ? 11 : 12;
    case 0:
        break;
    case 4:
    case 5:
    case 6:
        return 6;  // no break is ever sent on a simulated line
    default:
        return std::nullopt;
    }
    settings = Get(fd_);
    if ((settings.c_cflag & CRTSCTS) != 0) return 3;
    if ((settings.c_iflag & IXON) != 0) return 2;
    return 1;
}

}  // namespace zantor::sim
