// The codes of the Telnet COM-PORT-OPTION (RFC 2217) that both ends of a
// network serial line speak: the client asks with a code, the server
// answers with the code + kServerOffset and the value it applied.
#pragma once

#include <cstdint>

namespace zantor::rfc2217 {

enum Code : uint8_t {
    kSignature = 0,
    kSetBaudRate = 1,
    kSetDataSize = 2,
    kSetParity = 3,
    kSetStopSize = 4,
    kSetControl = 5,
    kNotifyLineState = 6,
    kNotifyModemState = 7,
    kFlowSuspend = 8,
    kFlowResume = 9,
    kLineStateMask = 10,
    kModemStateMask = 11,
    kPurgeData = 12,
};
inline constexpr uint8_t kServerOffset = 100;

}  // namespace zantor::rfc2217
