#include "inquiry/FailedAnswer.h"

#include <gtest/gtest.h>

namespace zantor::inquiry {
namespace {

using Kind = FailedAnswer::Kind;

TEST(FailedAnswer, EveryErrorCodeAndEveryKindIsExplained) {
    const struct {
        FailedAnswer failure;
        std::string text;
    } cases[] = {
        {{Kind::Refused, 0x3F, 0x24}, "the chip refused the new bit rate: error 0x24, bit rate selection"},
        {{Kind::Refused, 0x10, 0x11}, "the chip refused the device selection: error 0x11, checksum"},
        {{Kind::Refused, 0x10, 0x21}, "the chip refused the device selection: error 0x21, device code"},
        {{Kind::Refused, 0x11, 0x22}, "the chip refused the clock mode selection: error 0x22, clock mode"},
        {{Kind::Refused, 0x3F, 0x25}, "the chip refused the new bit rate: error 0x25, input frequency"},
        {{Kind::Refused, 0x3F, 0x26}, "the chip refused the new bit rate: error 0x26, multiplication ratio"},
        {{Kind::Refused, 0x3F, 0x27}, "the chip refused the new bit rate: error 0x27, operating frequency"},
        {{Kind::Refused, 0x40, 0x29}, "the chip refused the erase: error 0x29, block number"},
        {{Kind::Refused, 0x50, 0x2A}, "the chip refused the programming frame: error 0x2A, address"},
        {{Kind::Refused, 0x50, 0x2B}, "the chip refused the programming frame: error 0x2B, data size"},
        {{Kind::Refused, 0x40, 0x51}, "the chip refused the erase: error 0x51, erasure"},
        {{Kind::Refused, 0x50, 0x52}, "the chip refused the programming frame: error 0x52, not erased"},
        {{Kind::Refused, 0x50, 0x53}, "the chip refused the programming frame: error 0x53, programming"},
        {{Kind::Refused, 0x43, 0x54}, "the chip refused the programming: error 0x54, selection"},
        {{Kind::Refused, 0x20, 0x80}, "the chip refused the device inquiry: error 0x80, command"},
        // Codes the chip does not define, at both ends of the byte and between two defined ones.
        {{Kind::Refused, 0x21, 0x00}, "the chip refused the clock mode inquiry: error 0x00, a code the chip does not define"},
        {{Kind::Refused, 0x25, 0x23}, "the chip refused the user area inquiry: error 0x23, a code the chip does not define"},
        {{Kind::Refused, 0x27, 0xFF}, "the chip refused the programming unit inquiry: error 0xFF, a code the chip does not define"},
        {{Kind::Refused, 0x20, 0x11, 0, 64}, "the chip refused the device inquiry 64 times: error 0x11, checksum"},
        {{Kind::Refused, 0x7E, 0x11}, "the chip refused the command 0x7E: error 0x11, checksum"},
        {{Kind::CodeMissing, 0x3F}, "the chip refused the new bit rate (0xBF) but sent no error code within the time-out"},
        {{Kind::Missing, 0x06}, "no answer to the new bit rate confirmation within the time-out"},
        {{Kind::Missing, 0x21, 0, 0, 3}, "the chip's answer to the clock mode inquiry broke off after 3 bytes (no more within the time-out)"},
        {{Kind::WrongByte, 0x40, 0x15, 0x06}, "the chip answered the erase with 0x15 (NAK) where 0x06 (ACK) was due"},
        {{Kind::WrongByte, 0x21, 0x30, 0x31}, "the chip answered the clock mode inquiry with 0x30 where 0x31 was due"},
        {{Kind::WrongByte, 0x20, 0x00, 0x30, 2}, "the chip answered the device inquiry 2 times with 0x00 where 0x30 was due"},
        {{Kind::BadChecksum, 0x20}, "the chip's answer to the device inquiry has a wrong checksum"},
        {{Kind::NoTargetDevice, 0x20}, "the chip's device list names no HD64F3069"},
        {{Kind::NoProgramUnit, 0x27, 0, 0, 1}, "the chip answered the programming unit inquiry with 1 byte of data, too few for a unit"},
        {{Kind::NoProgramUnit, 0x27, 0, 0, 2}, "the chip answered the programming unit inquiry with a unit of 0 bytes"},
        {{Kind::None, 0x3F}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Explain(c.failure), c.text);
    EXPECT_EQ(Explain({Kind::WrongByte, 0x50, 0x15, 0x06}, "end frame"),
              "the chip answered the end frame with 0x15 (NAK) where 0x06 (ACK) was due");
}

}  // namespace
}  // namespace zantor::inquiry
