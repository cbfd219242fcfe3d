// The chip's side of a short exchange, played from a script on the master
// side of a pseudo-terminal: expect these bytes, answer those.
#pragma once

#include "PtyPair.h"

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zantor::test {

struct ChipStep {
    std::vector<uint8_t> expect;
    std::vector<uint8_t> reply;
};

class ScriptedChip {
public:
    ScriptedChip(PtyPair& pty, std::vector<ChipStep> script)
        : pty_(pty), script_(std::move(script)), thread_([this] { Play(); }) {}
    ~ScriptedChip() { Join(); }

    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Empty when the host sent exactly what the script expected.
    std::string Mismatch() {
        Join();
        return mismatch_;
    }
    // Every byte the host sent.
    std::vector<uint8_t> Heard() {
        Join();
        return heard_;
    }

private:
    void Play() {
        for (std::size_t i = 0; i < script_.size(); ++i) {
            const auto got = pty_.Receive(script_[i].expect.size());
            heard_.insert(heard_.end(), got.begin(), got.end());
            if (got != script_[i].expect) {
                std::ostringstream text;
                text << "step " << i << ": expected";
                for (uint8_t b : script_[i].expect) text << ' ' << std::hex << int(b);
                text << ", got";
                for (uint8_t b : got) text << ' ' << std::hex << int(b);
                mismatch_ = text.str();
                return;
            }
            pty_.Send(script_[i].reply);
        }
    }

    PtyPair& pty_;
    std::vector<ChipStep> script_;
    std::string mismatch_;
    std::vector<uint8_t> heard_;
    std::thread thread_;
};

// Response byte, size, data and the checksum that brings the sum to 0.
inline std::vector<uint8_t> InquiryAnswer(uint8_t response, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> frame{response, static_cast<uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : frame) sum += b;
    frame.push_back(static_cast<uint8_t>(0u - sum));
    return frame;
}

}  // namespace zantor::test
