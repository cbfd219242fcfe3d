// The network line against a small RFC 2217 server of the test's own on
// loopback, which hands its bytes over one at a time: the faults only such a
// peer shows (doubling on the wire, split answers, silence, a drop).
#include "SerialLine.h"
#include "TelnetFilter.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zantor {
namespace {

using namespace telnet;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Accepts one connection on a loopback port; `serve` then runs on it.
class Peer {
public:
    // Rfc2217Whole hands each answer over in one piece, as most servers do.
    // PtyServer answers control as ser2net 4 in front of a pseudo-terminal:
    // flow control and state requests (these echoed), never a DTR/RTS change.
    enum class Kind { Rfc2217, Rfc2217Whole, Silent, DropAfterSetup, PtyServer };

    explicit Peer(Kind kind) : kind_(kind) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~Peer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        if (client_ >= 0) ::close(client_);
    }
    std::string Name() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    // Every byte the client sent, as it came on the wire.
    Bytes Wire() {
        std::lock_guard lock(mutex_);
        return wire_;
    }
    void SendData(const Bytes& bytes) { SendSplit(bytes); }

private:
    void SendSplit(const Bytes& bytes) {
        if (kind_ == Kind::Rfc2217Whole) {
            ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            return;
        }
        for (uint8_t byte : bytes) {
            ::send(client_, &byte, 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    void Serve() {
        client_ = ::accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        const int one = 1;
        setsockopt(client_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        TelnetFilter filter;
        uint8_t buffer[512];
        while (!stop_) {
            const ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            if (kind_ == Kind::Silent) continue;
            {
                std::lock_guard lock(mutex_);
                wire_.insert(wire_.end(), buffer, buffer + got);
            }
            Bytes data;
            std::vector<TelnetEvent> events;
            filter.Feed({buffer, static_cast<std::size_t>(got)}, data, events);
            for (const TelnetEvent& event : events) Answer(event);
            if (kind_ == Kind::DropAfterSetup && setUp_) {
                ::shutdown(client_, SHUT_RDWR);
                return;
            }
        }
    }

    void Answer(const TelnetEvent& event) {
        using K = TelnetEvent::Kind;
        if (event.kind == K::Will) SendSplit(Negotiation(kDo, event.option));
        if (event.kind == K::Do) SendSplit(Negotiation(kWill, event.option));
        if (event.kind != K::Subnegotiation || event.payload.empty()) return;
        Bytes answer = event.payload;
        answer[0] += 100;
        // No answer to control requests (PtyServer: to line changes).
        const bool lineChange = event.payload.size() == 2 && (event.payload[1] == 8 || event.payload[1] == 9 ||
                                                              event.payload[1] == 11 || event.payload[1] == 12);
        if (event.payload[0] != 5 || (kind_ == Kind::PtyServer && !lineChange))
            SendSplit(Subnegotiation(kComPortOption, answer));
        if (event.payload[0] == 4) {
            std::lock_guard lock(mutex_);
            setUp_ = true;
        }
    }

    const Kind kind_;
    int listener_ = -1;
    std::atomic<int> client_{-1};  // the serving thread sets it; the test's thread shuts it
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    bool setUp_ = false;
    Bytes wire_;
};

Bytes AllValues() {
    Bytes all;
    for (int value = 0; value < 256; ++value) all.push_back(static_cast<uint8_t>(value));
    return all;
}

TEST(NetworkSerialLine, EveryByteValuePassesBothWaysWithAnswersBetween) {
    Peer peer(Peer::Kind::Rfc2217);
    auto line = MakeSystemSerialLine();
    std::string error;
    ASSERT_TRUE(line->Open(peer.Name(), 9600, error)) << error;

    const Bytes all = AllValues();
    ASSERT_TRUE(line->Write(all.data(), all.size(), milliseconds(2000)));
    Bytes doubled;
    AppendEscaped(doubled, all);
    const auto deadline = Clock::now() + milliseconds(5000);
    const auto endsWithData = [&] {
        const Bytes wire = peer.Wire();
        return wire.size() >= doubled.size() && std::equal(doubled.rbegin(), doubled.rend(), wire.rbegin());
    };
    while (!endsWithData() && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(endsWithData());
    // Everything before the data was the setup: the server finds no other data byte.
    TelnetFilter filter;
    Bytes sent;
    std::vector<TelnetEvent> events;
    filter.Feed(peer.Wire(), sent, events);
    EXPECT_EQ(sent, all);

    // A server notification lands in the middle of the data, byte by byte.
    Bytes incoming(doubled.begin(), doubled.begin() + 100);
    const Bytes notice = Subnegotiation(kComPortOption, Bytes{107, 0x30});
    incoming.insert(incoming.end(), notice.begin(), notice.end());
    incoming.insert(incoming.end(), doubled.begin() + 100, doubled.end());
    peer.SendData(incoming);
    Bytes got(all.size());
    std::size_t have = 0;
    while (have < got.size() && line->WaitReadable(milliseconds(3000), got.size() - have) == SerialLine::Wait::Readable) {
        const long n = line->Read(got.data() + have, got.size() - have);
        ASSERT_GE(n, 0);
        have += static_cast<std::size_t>(n);
    }
    EXPECT_EQ(got, all);

    ASSERT_TRUE(line->SetRate(115200));
    line->Close();
}

// Every answer comes at once, well within the line's 3 s limit for one: no
// step may wait that out once its answer is in, however the answer came.
TEST(NetworkSerialLine, NoStepWaitsOnceItsAnswerIsIn) {
    for (const auto kind : {Peer::Kind::Rfc2217, Peer::Kind::Rfc2217Whole}) {
        Peer peer(kind);
        auto line = MakeSystemSerialLine();
        std::string error;
        auto start = Clock::now();
        ASSERT_TRUE(line->Open(peer.Name(), 9600, error)) << error;
        EXPECT_LT(Clock::now() - start, milliseconds(2000)) << "open";
        for (const int32_t rate : {115200, 57600, 19200}) {
            start = Clock::now();
            ASSERT_TRUE(line->SetRate(rate));
            EXPECT_LT(Clock::now() - start, milliseconds(2000)) << rate;
        }
        start = Clock::now();
        line->Purge();
        EXPECT_LT(Clock::now() - start, milliseconds(2000)) << "purge";
        line->Close();
    }
}

TEST(NetworkSerialLine, RefusalsSayWhy) {
    struct Case {
        const char* name;
        std::string port;
        const char* reason;
    };
    Peer silent(Peer::Kind::Silent);
    // A port that was free a moment ago refuses.
    int closedPort = 0;
    {
        Peer gone(Peer::Kind::Silent);
        closedPort = gone.Port();
    }
    const Case cases[] = {
        {"raw TCP", silent.Name(), "the baud rate could not be set"},
        {"nobody listening", "rfc2217://127.0.0.1:" + std::to_string(closedPort), "127.0.0.1:"},
        {"no such host", "rfc2217://no-such-host.invalid:3001", "does not resolve"},
        {"no port", "rfc2217://127.0.0.1", "rfc2217://HOST:PORT"},
        {"unbracketed IPv6", "rfc2217://::1:3001", "brackets"},
    };
    for (const Case& c : cases) {
        auto line = MakeSystemSerialLine();
        std::string error;
        const auto start = Clock::now();
        EXPECT_FALSE(line->Open(c.port, 9600, error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        EXPECT_LT(Clock::now() - start, milliseconds(10000)) << c.name;
    }
}

// A server that cannot drive DTR and RTS is found out before a data byte:
// one that says so at once, one that tells nothing at the first change.
TEST(NetworkSerialLine, AServerWithoutModemLinesIsToldApart) {
    const struct {
        Peer::Kind kind;
        const char* why;  // empty: the states went untold, the change decides
        const char* changeError;
    } cases[] = {
        {Peer::Kind::Rfc2217, "",
         "no answer from the server to RTS on (RFC 2217 SET-CONTROL 11) within 3 s: its port has no DTR/RTS lines it "
         "drives (it did not tell their states either)"},
        {Peer::Kind::PtyServer, "could not read its port's DTR (it answered the state request with 7",
         "no answer from the server to RTS on (RFC 2217 SET-CONTROL 11) within 3 s"},
    };
    for (const auto& c : cases) {
        Peer peer(c.kind);
        auto line = MakeSystemSerialLine();
        std::string error;
        ASSERT_TRUE(line->Open(peer.Name(), 19200, error)) << error;
        std::string why;
        auto start = Clock::now();
        const bool untold = *c.why == 0;
        EXPECT_EQ(line->HasModemLines(why), untold);
        // An untold state costs only a short look.
        EXPECT_LT(Clock::now() - start, milliseconds(untold ? 1500 : 4000));
        if (!untold) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_EQ(why.find("127.0.0.1:"), 0u) << why;
        }
        // Asked again, the answer stands without another wait.
        start = Clock::now();
        EXPECT_EQ(line->HasModemLines(why), untold);
        EXPECT_LT(Clock::now() - start, milliseconds(500));

        start = Clock::now();
        EXPECT_FALSE(line->SetModemLine(ModemLine::Rts, true, error));
        EXPECT_LT(Clock::now() - start, milliseconds(4000));
        EXPECT_NE(error.find(c.changeError), std::string::npos) << error;
        // Only commands went out, no data byte.
        TelnetFilter filter;
        Bytes data;
        std::vector<TelnetEvent> events;
        filter.Feed(peer.Wire(), data, events);
        EXPECT_TRUE(data.empty());
        EXPECT_FALSE(events.empty());
    }
}

// Also a wait that sleeps through what cannot have come yet: 2000 bytes
// written at 9600 bit/s take 2 s to leave the server's wire.
TEST(NetworkSerialLine, AbortWakesAWaitAtOnce) {
    const struct {
        std::size_t written;
        std::size_t awaited;
    } cases[] = {{0, 1}, {2000, 3000}};
    for (const auto& c : cases) {
        Peer peer(Peer::Kind::Rfc2217);
        auto line = MakeSystemSerialLine();
        std::string error;
        ASSERT_TRUE(line->Open(peer.Name(), 9600, error)) << error;
        const Bytes bytes(c.written, 0x41);
        if (c.written) {
            ASSERT_TRUE(line->Write(bytes.data(), bytes.size(), milliseconds(1000)));
        }
        std::thread stopper([&] {
            std::this_thread::sleep_for(milliseconds(100));
            line->Abort();
        });
        const auto start = Clock::now();
        EXPECT_EQ(line->WaitReadable(milliseconds(20000), c.awaited), SerialLine::Wait::Gone) << c.written;
        EXPECT_LT(Clock::now() - start, milliseconds(1500)) << c.written;
        stopper.join();
        EXPECT_LT(line->QueuedCount(), 0);
    }
}

TEST(NetworkSerialLine, PeerDropIsAGoneLine) {
    Peer peer(Peer::Kind::DropAfterSetup);
    auto line = MakeSystemSerialLine();
    std::string error;
    ASSERT_TRUE(line->Open(peer.Name(), 9600, error)) << error;
    const uint8_t byte = 0x55;
    line->Write(&byte, 1, milliseconds(1000));
    EXPECT_EQ(line->WaitReadable(milliseconds(5000), 1), SerialLine::Wait::Gone);
    EXPECT_LT(line->QueuedCount(), 0);
}

}  // namespace
}  // namespace zantor
