// A fixture: a port opened on a fresh pseudo-terminal, with a short read
// time-out, for tests that play the chip on the other side.
#pragma once

#include "PtyPair.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

namespace zantor::test {

class PortOnPty : public ::testing::Test {
protected:
    explicit PortOnPty(int32_t rate = 19200) : rate_(rate) {}

    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        port.SetReadTimeout(std::chrono::milliseconds(300));
        ASSERT_TRUE(port.Open(pty.SlavePath(), rate_)) << port.LastOpenError();
    }

    PtyPair pty;
    SerialPort port;

private:
    int32_t rate_;
};

}  // namespace zantor::test
