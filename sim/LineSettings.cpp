#include "LineSettings.h"

namespace zantor::sim {

namespace {

// Flags that would change bytes on their way or hold them back.
struct FlagRow {
    tcflag_t termios::*field;
    tcflag_t flag;
    const char* name;
};

constexpr FlagRow kForbidden[] = {
    {&termios::c_cflag, PARENB, "PARENB"},   // a parity bit: not 8N1
    {&termios::c_cflag, CSTOPB, "CSTOPB"},   // two stop bits: not 8N1
    {&termios::c_lflag, ICANON, "ICANON"},   // bytes held until end of line
    {&termios::c_lflag, ECHO, "ECHO"},       // chip's answers sent back to it
    {&termios::c_lflag, ISIG, "ISIG"},       // 0x03 and friends become signals
    {&termios::c_iflag, IXON, "IXON"},       // 0x11 and 0x13 swallowed
    {&termios::c_iflag, IXOFF, "IXOFF"},     // 0x11 and 0x13 inserted
    {&termios::c_iflag, ICRNL, "ICRNL"},     // 0x0D read as 0x0A
    {&termios::c_iflag, INLCR, "INLCR"},     // 0x0A read as 0x0D
    {&termios::c_iflag, IGNCR, "IGNCR"},     // 0x0D dropped
    {&termios::c_iflag, ISTRIP, "ISTRIP"},   // bit 7 cleared
    {&termios::c_oflag, OPOST, "OPOST"},     // output translated
};

}  // namespace

std::string WrongRate(const LineRates& rates, int expected) {
    if (rates.output != expected)
        return "line is at " + std::to_string(rates.output) + " bit/s, expected " + std::to_string(expected);
    if (rates.input != expected)
        return "input speed is " + std::to_string(rates.input) + " bit/s, output " + std::to_string(rates.output) +
               "; both must be " + std::to_string(expected);
    return {};
}

std::string NotRaw8N1(const termios& settings) {
    std::string wrong;
    const auto add = [&wrong](const std::string& what) { wrong += (wrong.empty() ? "" : ", ") + what; };
    if ((settings.c_cflag & CSIZE) != CS8) add("character size not CS8");
    for (const auto& row : kForbidden)
        if ((settings.*row.field & row.flag) != 0) add(std::string(row.name) + " set");
    return wrong;
}

}  // namespace zantor::sim
