// A serial port served over the network by an RFC 2217 (Telnet COM Port
// Control) server such as ser2net. Standard C++ over the TCP seam.
#include "ArrivalPattern.h"
#include "ComPortOption.h"
#include "SerialLine.h"
#include "TcpSocket.h"
#include "TelnetFilter.h"
#include "WireTime.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace zantor {

namespace {

using namespace telnet;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

using namespace rfc2217;
constexpr uint8_t kNoParity = 1, kOneStopBit = 1, kNoFlowControl = 1, kPurgeBoth = 3;
// SET-CONTROL values for the modem lines: a state request, then on and off.
struct ControlValues {
    uint8_t request, on, off;
    const char* name;
};
constexpr ControlValues kDtrControl{7, 8, 9, "DTR"};
constexpr ControlValues kRtsControl{10, 11, 12, "RTS"};
const ControlValues& ControlOf(ModemLine line) { return line == ModemLine::Dtr ? kDtrControl : kRtsControl; }

// A server on another continent answers within these; one that does not is
// not going to.
constexpr milliseconds kConnectLimit{5000};
constexpr milliseconds kAnswerLimit{3000};
// Only a look: a server that tells the states at all does so at once, and a
// round trip to another continent fits well within it.
constexpr milliseconds kStateLook{500};

constexpr std::string_view kScheme = "rfc2217://";

struct Endpoint {
    std::string host;
    std::string port;
};

// "rfc2217://HOST:PORT", "rfc2217://[v6]:PORT"; empty `error` when good.
Endpoint ParseName(const std::string& name, std::string& error) {
    const std::string rest = name.substr(kScheme.size());
    const std::string form = " (rfc2217://HOST:PORT, PORT from 1 to 65535)";
    Endpoint at;
    std::size_t colon;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            error = name + ": an IPv6 address needs its closing ']'";
            return {};
        }
        at.host = rest.substr(1, close - 1);
        colon = close + 1 < rest.size() && rest[close + 1] == ':' ? close + 1 : std::string::npos;
        if (colon == std::string::npos && close + 1 < rest.size()) {
            error = name + ": \"" + rest.substr(close + 1) + "\" after the address is no :PORT" + form;
            return {};
        }
    } else {
        colon = rest.rfind(':');
        at.host = rest.substr(0, colon);
        if (at.host.find(':') != std::string::npos) {
            error = name + ": an IPv6 address goes in brackets, as rfc2217://[::1]:PORT";
            return {};
        }
    }
    if (colon != std::string::npos) at.port = rest.substr(colon + 1);
    if (at.host.empty()) {
        error = name + ": no host" + form;
    } else if (colon == std::string::npos || at.port.empty()) {
        error = name + ": no port number" + form;
    } else if (at.port.find_first_not_of("0123456789") != std::string::npos) {
        error = name + ": \"" + at.port + "\" is not a port number; nothing may follow it" + form;
    } else if (at.port.size() > 5 || std::stoi(at.port) == 0 || std::stoi(at.port) > 65535) {
        error = name + ": port " + at.port + " is out of range" + form;
    } else if (at.host.find_first_of("/?#@ ") != std::string::npos) {
        error = name + ": \"" + at.host + "\" is not a host name" + form;
    }
    if (!error.empty()) return {};
    // "03001" and "3001" are one port.
    at.port = std::to_string(std::stoi(at.port));
    return at;
}

std::vector<uint8_t> BigEndian(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

class NetworkSerialLine final : public SerialLine {
public:
    NetworkSerialLine() : socket_(MakeTcpSocket()) {}
    ~NetworkSerialLine() override { Close(); }

    bool Open(const std::string& name, int32_t rate, std::string& error) override {
        if (open_) return false;
        if (aborted_) {
            error = "the program is ending";
            return false;
        }
        std::string bad;
        const Endpoint at = ParseName(name, bad);
        if (!bad.empty()) {
            error = bad;
            return false;
        }
        where_ = at.host.find(':') != std::string::npos ? "[" + at.host + "]:" + at.port : at.host + ":" + at.port;
        if (rate <= 0) {
            error = where_ + ": unsupported bit rate " + std::to_string(rate);
            return false;
        }
        Reset();
        std::string reason;
        if (socket_->Connect(at.host, at.port, kConnectLimit, reason) != TcpSocket::Refusal::None) {
            error = where_ + ": " + reason;
            return false;
        }
        open_ = true;
        Tell("connected to " + where_);
        if (!Negotiate(rate, reason)) {
            error = where_ + ": " + reason;
            Tell("refused: " + reason);
            Close();
            return false;
        }
        rate_ = rate;
        return true;
    }

    void Close() override {
        if (!open_) return;
        socket_->Close();
        open_ = false;
        Reset();
    }

    bool SetRate(int32_t rate) override {
        if (!Usable() || rate <= 0) return false;
        std::string reason;
        if (!SetBaudRate(rate, reason)) {
            Tell("rate " + std::to_string(rate) + " bit/s not set: " + reason);
            return false;
        }
        rate_ = rate;
        return true;
    }

    bool Purge() override {
        if (!Usable()) return false;
        const auto deadline = Clock::now() + kAnswerLimit;
        answers_.erase(kPurgeData + kServerOffset);
        if (!Send(Subnegotiation(kComPortOption, std::vector<uint8_t>{kPurgeData, kPurgeBoth}), deadline))
            return false;
        // Whatever came before the server's answer is stale too; a server
        // that does not answer has still been asked.
        const bool answered = Await(kPurgeData, deadline);
        data_.clear();
        Tell(answered ? "server purged its buffers" : "no answer to the purge within " + Limit());
        return !gone_;
    }

    bool KeepsConnection() const override { return true; }

    long QueuedCount() override {
        if (aborted_) return -1;
        // Bytes already taken in are counted without another look.
        if (data_.empty()) Pump();
        if (!data_.empty()) return static_cast<long>(data_.size());
        return Usable() ? 0 : -1;
    }

    long Read(uint8_t* dst, std::size_t max) override {
        if (aborted_) return -1;
        // What was counted just before is taken without another look.
        if (data_.size() < max) Pump();
        if (data_.empty()) return Usable() ? 0 : -1;
        const std::size_t count = std::min(max, data_.size());
        wire_.Heard();
        std::copy_n(data_.begin(), count, dst);
        data_.erase(data_.begin(), data_.begin() + static_cast<long>(count));
        return static_cast<long>(count);
    }

    // As on a local line, what cannot have arrived yet is slept through: an
    // answer's last byte not before our own last byte has left the server's
    // wire, and, once the server is seen to pass bytes on as they come, not
    // before the missing ones' wire time. A server that passes each byte at
    // once (ser2net without chardelay) would otherwise wake us for each, and
    // one that leaves Nagle on holds the rest of an answer after its first
    // byte until our read acknowledges it: a short answer is slept through
    // too, and what the server held comes at the read that ends the sleep.
    Wait WaitReadable(milliseconds limit, std::size_t atLeast) override {
        const auto deadline = Clock::now() + limit;
        const std::size_t wanted = std::max<std::size_t>(atLeast, 1);
        const auto settled = [&]() -> std::optional<Wait> {
            if (aborted_) return Wait::Gone;
            if (data_.size() >= wanted) return Wait::Readable;
            if (!Usable()) return data_.empty() ? Wait::Gone : Wait::Readable;
            return std::nullopt;
        };
        SendReplies(deadline);
        const auto byteTime = ByteTime(rate_);
        auto sent = std::chrono::ceil<std::chrono::microseconds>(std::min(deadline, wire_.SentBy()) - Clock::now());
        // No look before a sleep that ends before the answer can.
        if (wanted == 1 || sent.count() <= 0) Pump();
        if (const auto done = settled()) return *done;
        auto lookedAt = Clock::now();
        bool held = false;
        for (;;) {
            SendReplies(deadline);
            if (const auto done = settled()) return *done;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return Wait::TimedOut;
            const std::size_t missing = wanted - data_.size();
            auto pause = std::chrono::microseconds::zero();
            if (wanted > 1 && sent.count() > 0)
                pause = sent;
            else if (arrivals_.Streams() && missing > kTailBytes && !held)
                pause = std::min(std::chrono::ceil<std::chrono::microseconds>(left),
                                 byteTime * static_cast<long>(missing - kTailBytes));
            sent = {};
            if (pause.count() > 0) {
                if (!SleepUnlessAborted(pause)) return Wait::Gone;
            } else {
                // A tail is read as it comes: a server that leaves Nagle on
                // sends its next byte only once this one is acknowledged, which
                // our read does at once.
                const auto ready = socket_->WaitReceivable(std::chrono::ceil<milliseconds>(left));
                if (ready == TcpSocket::Ready::Woken || ready == TcpSocket::Ready::Failed) gone_ = true;
            }
            const std::size_t seen = data_.size();
            Pump();
            const auto at = Clock::now();
            const std::size_t got = data_.size() - seen;
            if (got > 0)
                arrivals_.Arrived(got, std::chrono::duration_cast<std::chrono::microseconds>(at - lookedAt), byteTime,
                                  seen > 0);
            lookedAt = at;
            // Fewer bytes than the wire carried while we slept: the server may
            // hold the rest for the acknowledgement our read just sent, and
            // they come a round trip later, all at once. Until something comes
            // the missing bytes' wire time bounds nothing.
            held = pause.count() > 0 && got > 0 && byteTime.count() > 0 &&
                   got + kTailBytes < static_cast<std::size_t>(pause / byteTime);
        }
    }

    bool Write(const uint8_t* src, std::size_t count, milliseconds limit) override {
        if (!Usable()) return false;
        std::vector<uint8_t> wire;
        wire.reserve(count + count / 8);
        AppendEscaped(wire, {src, count});
        const auto now = Clock::now();
        wire_.Wrote(count, rate_, now);
        return Send(wire, now + limit);
    }

    void Abort() override {
        aborted_ = true;
        socket_->Wake();
    }

    std::vector<Note> TakeNotes() override {
        std::lock_guard lock(notesMutex_);
        return std::exchange(notes_, {});
    }

    // The protocol carries DTR and RTS, but whether the server's port has
    // them only the server knows. Their states are asked for first, which
    // changes nothing: a server that has them answers on or off, and ser2net
    // in front of a port without them (a pseudo-terminal) echoes the request
    // and ignores every change. Some servers (pyserial's) leave the state
    // requests unanswered yet confirm every change; for them only a short
    // look is spent, and each change's confirmation decides. A server that
    // confirms no change is then refused at the first one, still before any
    // data byte when a sequence runs before the write.
    bool HasModemLines(std::string& why) override {
        if (!Usable()) {
            why = "the port is closed or gone";
            return false;
        }
        if (!modemChecked_) {
            modemChecked_ = true;
            modemWhy_.clear();
            bool untold = false;
            for (const ControlValues* control : {&kDtrControl, &kRtsControl}) {
                const auto answer = AskControl(control->request, *control, Clock::now() + kStateLook);
                if (answer == control->on || answer == control->off) continue;
                if (!answer && !gone_) {
                    untold = true;
                    break;
                }
                modemWhy_ = where_ + ": " +
                            (answer ? std::string("the server could not read its port's ") + control->name +
                                          " (it answered the state request with " + std::to_string(*answer) +
                                          ", not on or off, as ser2net does in front of a pseudo-terminal)"
                                    : std::string("the connection closed"));
                break;
            }
            changesDecide_ = untold;
            // A refusal is told by whoever asked, with this reason.
            if (untold)
                Tell("server does not tell the states of DTR and RTS within " + std::to_string(kStateLook.count()) +
                     " ms: its confirmation of each change decides");
            else if (modemWhy_.empty())
                Tell("server tells the states of DTR and RTS: its port has them");
        }
        why = modemWhy_;
        return modemWhy_.empty();
    }

    bool SetModemLine(ModemLine line, bool asserted, std::string& error) override {
        const ControlValues& control = ControlOf(line);
        const std::string change = std::string(control.name) + (asserted ? " on" : " off");
        if (!Usable()) {
            error = "the port is closed or gone";
            return false;
        }
        const uint8_t value = asserted ? control.on : control.off;
        const auto answer = AskControl(value, control, Clock::now() + kAnswerLimit);
        if (answer == value) {
            if (changesDecide_ && !changeConfirmed_) Tell("server confirmed " + change + ": its port has the line");
            changeConfirmed_ = true;
            return true;
        }
        if (answer)
            error = where_ + ": the server answered " + change + " with " + std::to_string(*answer) +
                    ": the line did not change";
        else if (gone_)
            error = where_ + ": the connection closed before the server set " + change;
        else
            error = where_ + ": no answer from the server to " + change + " (RFC 2217 SET-CONTROL " +
                    std::to_string(value) + ") within " + Limit() + ": its port has no DTR/RTS lines it drives" +
                    (changesDecide_ && !changeConfirmed_ ? " (it did not tell their states either)" : "");
        return false;
    }

private:
    bool Usable() const { return open_ && !gone_ && !aborted_; }

    // False when the program is ending; the socket's bytes wait in the kernel.
    bool SleepUnlessAborted(std::chrono::microseconds span) {
        return socket_->Pause(span) != TcpSocket::Ready::Woken && !aborted_;
    }

    void Reset() {
        filter_ = TelnetFilter{};
        data_.clear();
        wire_.Reset();
        arrivals_ = ArrivalPattern{};
        answers_.clear();
        agreed_.clear();
        refused_.clear();
        controlAnswers_.clear();
        modemChecked_ = false;
        changesDecide_ = false;
        changeConfirmed_ = false;
        gone_ = false;
    }

    // Sends SET-CONTROL `value` and waits for the server's answer about the
    // same line; answers about other settings (the flow control asked for
    // at open may come late) are passed over. Nothing when none came.
    std::optional<uint8_t> AskControl(uint8_t value, const ControlValues& control, Clock::time_point deadline) {
        controlAnswers_.clear();
        if (!Send(Subnegotiation(kComPortOption, std::vector<uint8_t>{kSetControl, value}), deadline))
            return std::nullopt;
        for (;;) {
            while (!controlAnswers_.empty()) {
                const uint8_t answer = controlAnswers_.front();
                controlAnswers_.pop_front();
                if (answer == control.request || answer == control.on || answer == control.off) return answer;
            }
            if (!Step(deadline)) return std::nullopt;
        }
    }

    // A server that turns us away often says why in plain text before it
    // closes (ser2net: "Port already in use"): that is the reason to show.
    std::string Closed(const std::string& what) const {
        std::string said;
        for (const uint8_t byte : data_) {
            if (byte == '\r' || byte == '\n') {
                if (!said.empty()) break;
                continue;
            }
            if (said.size() >= kMostServerText) {
                said += "...";
                break;
            }
            said += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
        }
        return said.empty() ? what : what + "; the server said: " + said;
    }

    std::string Limit() const { return std::to_string(kAnswerLimit.count() / 1000) + " s"; }

    void Tell(std::string text) {
        std::lock_guard lock(notesMutex_);
        notes_.push_back({Clock::now(), std::move(text)});
    }

    // BINARY both ways and COM-PORT-OPTION, then the line's settings, all
    // before the first data byte.
    bool Negotiate(int32_t rate, std::string& reason) {
        const auto deadline = Clock::now() + kAnswerLimit;
        std::vector<uint8_t> offer;
        for (const auto& part : {Negotiation(kWill, kBinary), Negotiation(kDo, kBinary),
                                 Negotiation(kWill, kComPortOption)})
            offer.insert(offer.end(), part.begin(), part.end());
        if (!Send(offer, deadline)) {
            reason = Closed("the connection closed during the negotiation");
            return false;
        }
        const auto agreed = [&](uint8_t verb, uint8_t option) { return agreed_.count({verb, option}) != 0; };
        const auto refused = [&](uint8_t verb, uint8_t option) { return refused_.count({verb, option}) != 0; };
        while (!(agreed(kDo, kComPortOption) && agreed(kDo, kBinary) && agreed(kWill, kBinary))) {
            if (refused(kDo, kComPortOption) || !Step(deadline)) {
                reason = gone_ ? Closed("the connection closed before the server took the serial port control")
                               : "the server does not take the serial port control (RFC 2217 COM-PORT-OPTION): "
                                 "the baud rate could not be set";
                return false;
            }
            if (refused(kDo, kBinary) || refused(kWill, kBinary)) {
                reason = "the server does not pass bytes untouched (Telnet BINARY refused)";
                return false;
            }
        }
        Tell("server takes COM-PORT-OPTION, BINARY both ways");
        if (!SetBaudRate(rate, reason)) return false;
        struct Setting {
            uint8_t code;
            uint8_t value;
            const char* what;
        };
        static constexpr Setting kSettings[] = {{kSetDataSize, 8, "8 data bits"},
                                                {kSetParity, kNoParity, "no parity"},
                                                {kSetStopSize, kOneStopBit, "one stop bit"}};
        const auto settingsDeadline = Clock::now() + kAnswerLimit;
        for (const Setting& setting : kSettings) {
            answers_.erase(setting.code + kServerOffset);
            if (!Send(Subnegotiation(kComPortOption, std::vector<uint8_t>{setting.code, setting.value}),
                      settingsDeadline)) {
                reason = Closed("the connection closed during the negotiation");
                return false;
            }
        }
        // No flow control. Its answer is not waited for: a server in front of
        // a port without modem lines may leave control requests unanswered
        // (ser2net does so for the DTR and RTS ones).
        answers_.erase(kSetControl + kServerOffset);
        if (!Send(Subnegotiation(kComPortOption, std::vector<uint8_t>{kSetControl, kNoFlowControl}),
                  settingsDeadline)) {
            reason = Closed("the connection closed during the negotiation");
            return false;
        }
        for (const Setting& setting : kSettings) {
            if (!Await(setting.code, settingsDeadline)) {
                reason = gone_ ? Closed("the connection closed during the negotiation")
                               : std::string("the server did not set ") + setting.what + " within " + Limit();
                return false;
            }
            const auto& value = answers_[setting.code + kServerOffset];
            if (value.size() != 1 || value[0] != setting.value) {
                reason = std::string("the server did not set ") + setting.what;
                return false;
            }
        }
        Tell("server set 8 data bits, no parity, one stop bit");
        // Taken if it came with the others; never waited for on its own.
        Pump();
        Tell(answers_.count(kSetControl + kServerOffset) ? "server set no flow control"
                                                         : "no flow control asked for (not answered yet)");
        return true;
    }

    bool SetBaudRate(int32_t rate, std::string& reason) {
        const auto deadline = Clock::now() + kAnswerLimit;
        answers_.erase(kSetBaudRate + kServerOffset);
        std::vector<uint8_t> request{kSetBaudRate};
        const auto value = BigEndian(static_cast<uint32_t>(rate));
        request.insert(request.end(), value.begin(), value.end());
        if (!Send(Subnegotiation(kComPortOption, request), deadline) || !Await(kSetBaudRate, deadline)) {
            reason = gone_ ? Closed("the connection closed before the baud rate was set")
                           : "the baud rate could not be set: no answer from the server within " + Limit();
            return false;
        }
        const auto& answer = answers_[kSetBaudRate + kServerOffset];
        const uint32_t set = answer.size() == 4 ? (uint32_t{answer[0]} << 24 | uint32_t{answer[1]} << 16 |
                                                   uint32_t{answer[2]} << 8 | answer[3])
                                                : 0;
        if (set != static_cast<uint32_t>(rate)) {
            reason = "the baud rate could not be set: the server set " + std::to_string(set) + " bit/s, not " +
                     std::to_string(rate);
            return false;
        }
        Tell("server set " + std::to_string(rate) + " bit/s");
        return true;
    }

    // Until the server answers `code` (its answer is then in answers_).
    bool Await(uint8_t code, Clock::time_point deadline) {
        // The answer may come in the same read as the server's close.
        while (!answers_.count(code + kServerOffset))
            if (!Step(deadline)) return answers_.count(code + kServerOffset) != 0;
        return true;
    }

    // One wait for the server's bytes, taken in; false when the deadline
    // passed or the line is gone.
    bool Step(Clock::time_point deadline) {
        SendReplies(deadline);
        // What already came may be the awaited answer: no wait for more then.
        if (Pump()) return Usable();
        if (!Usable()) return false;
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        if (left <= milliseconds::zero()) return false;
        const auto ready = socket_->WaitReceivable(left);
        if (ready == TcpSocket::Ready::Woken || ready == TcpSocket::Ready::Failed) gone_ = true;
        Pump();
        return Usable();
    }

    // Takes in whatever the server sent, without waiting; true when
    // anything came.
    bool Pump() {
        bool took = false;
        if (!open_ || gone_ || aborted_) return took;
        uint8_t buffer[4096];
        std::vector<uint8_t> data;
        std::vector<TelnetEvent> events;
        for (;;) {
            const long got = socket_->Receive(buffer, sizeof buffer);
            if (got < 0) {
                gone_ = true;
                break;
            }
            if (got == 0) break;
            took = true;
            data.clear();
            events.clear();
            filter_.Feed({buffer, static_cast<std::size_t>(got)}, data, events);
            data_.insert(data_.end(), data.begin(), data.end());
            for (const TelnetEvent& event : events) Take(event);
        }
        return took;
    }

    void Take(const TelnetEvent& event) {
        using K = TelnetEvent::Kind;
        const bool ours = event.option == kBinary || event.option == kComPortOption;
        switch (event.kind) {
        case K::Do:
        case K::Will: {
            const uint8_t verb = event.kind == K::Do ? kDo : kWill;
            if (ours) {
                // Our own offer agreed to; an offer of the server's answered in kind, once.
                if (agreed_.insert({verb, event.option}).second && event.kind == K::Will && event.option == kComPortOption)
                    QueueReply(Negotiation(kDo, kComPortOption));
            } else if (refused_.insert({verb, event.option}).second) {
                QueueReply(Negotiation(event.kind == K::Do ? kWont : kDont, event.option));
            }
            break;
        }
        case K::Dont:
        case K::Wont:
            refused_.insert({event.kind == K::Dont ? kDo : kWill, event.option});
            break;
        case K::Subnegotiation:
            if (event.option != kComPortOption || event.payload.empty()) break;
            if (event.payload[0] == kNotifyLineState + kServerOffset ||
                event.payload[0] == kNotifyModemState + kServerOffset)
                break;  // no modem lines are watched
            answers_[event.payload[0]] = {event.payload.begin() + 1, event.payload.end()};
            // Every SET-CONTROL answer shares one code: kept in order for the modem lines.
            if (event.payload[0] == kSetControl + kServerOffset && event.payload.size() == 2 &&
                controlAnswers_.size() < kMostControlAnswers)
                controlAnswers_.push_back(event.payload[1]);
            break;
        case K::Command:
            break;
        }
    }

    // Replies go out with the next send or wait, never inside a send's bytes.
    void QueueReply(const std::vector<uint8_t>& reply) { replies_.insert(replies_.end(), reply.begin(), reply.end()); }
    void SendReplies(Clock::time_point deadline) {
        if (!replies_.empty() && Usable()) Send({}, deadline);
    }

    bool Send(std::vector<uint8_t> bytes, Clock::time_point deadline) {
        if (!replies_.empty()) bytes.insert(bytes.begin(), replies_.begin(), replies_.end());
        replies_.clear();
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            if (!Usable()) return false;
            const long put = socket_->Send(bytes.data() + sent, bytes.size() - sent);
            if (put < 0) {
                gone_ = true;
                return false;
            }
            sent += static_cast<std::size_t>(put);
            if (sent == bytes.size()) break;
            // The server may be waiting for us to read before it reads more.
            Pump();
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            if (left <= milliseconds::zero()) return false;
            const auto ready = socket_->WaitSendable(left);
            if (ready == TcpSocket::Ready::Woken || ready == TcpSocket::Ready::Failed) gone_ = true;
        }
        return true;
    }

    std::unique_ptr<TcpSocket> socket_;
    TelnetFilter filter_;
    std::deque<uint8_t> data_;
    std::map<uint8_t, std::vector<uint8_t>> answers_;  // by answer code: the last value
    std::set<std::pair<uint8_t, uint8_t>> agreed_, refused_;  // (DO or WILL, option), as seen by the server
    std::vector<uint8_t> replies_;
    static constexpr std::size_t kMostControlAnswers = 64;
    static constexpr std::size_t kMostServerText = 160;  // of a server's refusal, shown
    std::deque<uint8_t> controlAnswers_;  // SET-CONTROL answers since the last request
    bool modemChecked_ = false;
    bool changesDecide_ = false;    // the states went unanswered
    bool changeConfirmed_ = false;  // a change was confirmed since the open
    std::string modemWhy_;  // why the port has no modem lines; empty when it has
    std::string where_;
    int32_t rate_ = 0;
    bool open_ = false;
    bool gone_ = false;
    std::atomic<bool> aborted_{false};
    WireTime wire_;
    ArrivalPattern arrivals_;
    // The last bytes of an answer are read as they come: a sleep that a busy
    // machine ends late by up to their wire time makes no answer late. Each
    // costs a wake, as a server that leaves Nagle on sends them one by one.
    static constexpr std::size_t kTailBytes = 2;
    std::mutex notesMutex_;
    std::vector<Note> notes_;
};

}  // namespace

bool IsNetworkPortName(const std::string& name) {
    if (name.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kScheme[i]) return false;
    return true;
}

std::string NetworkPortNameError(const std::string& name) {
    std::string error;
    ParseName(name, error);
    return error;
}

std::vector<std::string> NetworkPortAddresses(const std::string& name) {
    std::string error;
    const Endpoint at = ParseName(name, error);
    if (!error.empty()) return {};
    std::vector<std::string> found;
    for (const std::string& address : ResolveHostAddresses(at.host)) found.push_back(address + " port " + at.port);
    if (found.empty()) {
        std::string host = at.host;
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        found.push_back(host + " port " + at.port);
    }
    return found;
}

std::unique_ptr<SerialLine> MakeNetworkSerialLine() { return std::make_unique<NetworkSerialLine>(); }

}  // namespace zantor
