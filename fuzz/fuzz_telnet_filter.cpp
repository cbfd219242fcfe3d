// A network peer's bytes through the Telnet filter, whole, byte by byte and
// cut at each boundary: the data and events must be those of a plain
// whole-input reading, and the filter must hold no more than its bound.
#include "TelnetFilter.h"

#include <cstdlib>
#include <vector>

namespace {

using namespace zantor::telnet;
using Bytes = std::vector<uint8_t>;

struct Reading {
    Bytes data;
    std::vector<TelnetEvent> events;
};

// The grammar read straight off the whole input, index by index.
Reading Reference(const uint8_t* in, std::size_t size) {
    using K = TelnetEvent::Kind;
    Reading out;
    std::size_t i = 0;
    while (i < size) {
        if (in[i] != kIac) {
            out.data.push_back(in[i++]);
            continue;
        }
        if (++i >= size) break;
        int command = in[i++];
        // A subnegotiation cut short by a command is dropped and the command
        // read, which may start another.
        while (command == kSb) {
            if (i >= size) return out;
            const uint8_t option = in[i++];
            Bytes payload;
            bool tooLong = false;
            command = -1;
            for (;;) {
                if (i >= size) return out;  // the input ended inside it
                uint8_t byte = in[i++];
                if (byte == kIac) {
                    if (i >= size) return out;
                    byte = in[i++];
                    if (byte == kSe) {
                        if (!tooLong) out.events.push_back({K::Subnegotiation, option, payload});
                        break;
                    }
                    if (byte != kIac) {
                        command = byte;
                        break;
                    }
                }
                if (payload.size() < TelnetFilter::kMaxSubnegotiation)
                    payload.push_back(byte);
                else
                    tooLong = true;
            }
        }
        if (command < 0) continue;
        if (command == kIac) {
            out.data.push_back(kIac);
        } else if (command >= kWill && command <= kDont) {
            if (i >= size) break;
            const K kind = command == kWill ? K::Will : command == kWont ? K::Wont : command == kDo ? K::Do : K::Dont;
            out.events.push_back({kind, in[i++], {}});
        } else {
            out.events.push_back({K::Command, static_cast<uint8_t>(command), {}});
        }
    }
    return out;
}

void Check(const Reading& got, const Reading& expected, const TelnetFilter& filter) {
    if (got.data != expected.data || got.events != expected.events) std::abort();
    if (filter.HeldCapacity() > TelnetFilter::kMaxSubnegotiation) std::abort();
}

Reading FeedCut(const uint8_t* in, std::size_t size, std::size_t cut, TelnetFilter& filter) {
    Reading got;
    filter.Feed({in, cut}, got.data, got.events);
    filter.Feed({in + cut, size - cut}, got.data, got.events);
    return got;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in, std::size_t size) {
    const Reading expected = Reference(in, size);
    {
        TelnetFilter filter;
        Check(FeedCut(in, size, 0, filter), expected, filter);
    }
    {
        TelnetFilter filter;
        Reading got;
        for (std::size_t i = 0; i < size; ++i) filter.Feed({in + i, 1}, got.data, got.events);
        Check(got, expected, filter);
    }
    // Every boundary of a short input; a long one's first ones, where its
    // framing starts.
    for (std::size_t cut = 1; cut < size && cut <= 512; ++cut) {
        TelnetFilter filter;
        Check(FeedCut(in, size, cut, filter), expected, filter);
    }
    return 0;
}
