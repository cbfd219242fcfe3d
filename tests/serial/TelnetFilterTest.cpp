// The peer's byte stream split into data and Telnet events: every byte value,
// every split point, and nothing of a negotiation ever taken for data.
#include "TelnetFilter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace zantor::telnet {

void PrintTo(const TelnetEvent& event, std::ostream* os) {
    *os << "{kind " << static_cast<int>(event.kind) << ", option " << int(event.option) << ", payload";
    for (uint8_t byte : event.payload) *os << ' ' << int(byte);
    *os << '}';
}

namespace {

using Bytes = std::vector<uint8_t>;
using K = TelnetEvent::Kind;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Split {
    Bytes data;
    std::vector<TelnetEvent> events;
};

// Feeds `stream` in pieces cut at `cuts` (ascending offsets).
Split FeedCut(const Bytes& stream, const std::vector<std::size_t>& cuts) {
    TelnetFilter filter;
    Split out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        filter.Feed(std::span(stream).subspan(from, cut - from), out.data, out.events);
        from = cut;
    }
    filter.Feed(std::span(stream).subspan(from), out.data, out.events);
    EXPECT_LE(filter.HeldCapacity(), TelnetFilter::kMaxSubnegotiation);
    return out;
}

TEST(TelnetFilter, EveryByteValuePassesBothWays) {
    Bytes all;
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<uint8_t>(value));
    Bytes wire;
    AppendEscaped(wire, all);
    EXPECT_EQ(wire.size(), 257u);  // only 0xFF doubled
    const Split whole = FeedCut(wire, {});
    EXPECT_EQ(whole.data, all);
    EXPECT_TRUE(whole.events.empty());

    // In a subnegotiation too, a quarter of the values at a time (the bound).
    for (int quarter = 0; quarter < 4; ++quarter) {
        const Bytes payload(all.begin() + quarter * 64, all.begin() + quarter * 64 + 64);
        const Split sb = FeedCut(Subnegotiation(kComPortOption, payload), {});
        EXPECT_TRUE(sb.data.empty());
        ASSERT_EQ(sb.events.size(), 1u);
        EXPECT_EQ(sb.events[0], (TelnetEvent{K::Subnegotiation, kComPortOption, payload}));
    }
}

struct StreamCase {
    const char* name;
    Bytes stream;
    Bytes data;
    std::vector<TelnetEvent> events;
};

// A rate answer of 0x0001C2FF (no real rate, but its 0xFF is doubled) and the
// usual answers, each between data bytes.
const StreamCase kStreams[] = {
    {"negotiation between data bytes",
     Cat({{'a'}, Negotiation(kWill, kBinary), {'b'}, Negotiation(kDo, kComPortOption), {'c'},
          Negotiation(kWont, 3), Negotiation(kDont, 1)}),
     {'a', 'b', 'c'},
     {{K::Will, kBinary, {}}, {K::Do, kComPortOption, {}}, {K::Wont, 3, {}}, {K::Dont, 1, {}}}},
    {"answer with a doubled 0xFF between data bytes",
     Cat({{0x11, kIac, kIac}, Subnegotiation(kComPortOption, Bytes{101, 0x00, 0x01, 0xC2, 0xFF}), {0x0D, 0x00}}),
     {0x11, 0xFF, 0x0D, 0x00},
     {{K::Subnegotiation, kComPortOption, {101, 0x00, 0x01, 0xC2, 0xFF}}}},
    {"IAC IAC is one data byte, also twice in a row",
     {kIac, kIac, kIac, kIac, 'x'},
     {0xFF, 0xFF, 'x'},
     {}},
    {"other commands are events",
     {'a', kIac, 241, 'b', kIac, kSe, kIac, 246},
     {'a', 'b'},
     {{K::Command, 241, {}}, {K::Command, kSe, {}}, {K::Command, 246, {}}}},
    {"a subnegotiation cut by a command is dropped, the command read",
     Cat({{kIac, kSb, kComPortOption, 101, 0, 0}, Negotiation(kWill, kBinary), {'z'}}),
     {'z'},
     {{K::Will, kBinary, {}}}},
    {"an empty subnegotiation",
     Cat({Subnegotiation(kComPortOption, Bytes{}), {'q'}}),
     {'q'},
     {{K::Subnegotiation, kComPortOption, {}}}},
};

class TelnetStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(TelnetStreams, SplitAtEveryBoundaryGivesTheSame) {
    const StreamCase& c = GetParam();
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        const Split got = FeedCut(c.stream, {cut});
        EXPECT_EQ(got.data, c.data) << "cut at " << cut;
        EXPECT_EQ(got.events, c.events) << "cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t at = 1; at < c.stream.size(); ++at) everyByte.push_back(at);
    const Split bytewise = FeedCut(c.stream, everyByte);
    EXPECT_EQ(bytewise.data, c.data);
    EXPECT_EQ(bytewise.events, c.events);
}

INSTANTIATE_TEST_SUITE_P(TelnetFilter, TelnetStreams, ::testing::ValuesIn(kStreams),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(TelnetFilter, OverlongSubnegotiationIsDroppedWithoutGrowth) {
    // Bytes a broken peer might send as "payload": they must not leak as data.
    Bytes payload;
    for (int i = 0; i < 100000; ++i) payload.push_back(static_cast<uint8_t>(i % 255));
    const Bytes stream = Cat({{'<'}, Subnegotiation(kComPortOption, payload),
                              Subnegotiation(kComPortOption, Bytes{101, 0, 0, 0x25, 0x80}), {'>'}});
    TelnetFilter filter;
    Split out;
    for (std::size_t at = 0; at < stream.size(); at += 1000) {
        filter.Feed(std::span(stream).subspan(at, std::min<std::size_t>(1000, stream.size() - at)), out.data,
                    out.events);
        ASSERT_LE(filter.HeldCapacity(), TelnetFilter::kMaxSubnegotiation);
    }
    EXPECT_EQ(out.data, (Bytes{'<', '>'}));
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].payload, (Bytes{101, 0, 0, 0x25, 0x80}));
}

}  // namespace
}  // namespace zantor::telnet
