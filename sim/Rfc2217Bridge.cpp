#include "Rfc2217Bridge.h"

#include "ComPortControl.h"
#include "JobEnd.h"
#include "TelnetFilter.h"
#include "TelnetOptions.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>

namespace zantor::sim {

namespace {

using telnet::TelnetEvent;

constexpr std::size_t kChunk = 4096;
// Answers pile up only for a client that sends commands and reads nothing.
constexpr std::size_t kMostForClient = 64 * 1024;

[[noreturn]] void FailCall(const std::string& what) { throw SimFailure(what + ": " + std::strerror(errno)); }

// As a serial server opens its device: raw, 9600 8N1, until the client says otherwise.
UniqueFd OpenDevice(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) FailCall("rfc2217: open " + path);
    termios settings{};
    if (tcgetattr(fd.Get(), &settings) != 0) FailCall("rfc2217: tcgetattr " + path);
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    settings.c_cflag |= CLOCAL | CREAD;
    if (tcsetattr(fd.Get(), TCSANOW, &settings) != 0) FailCall("rfc2217: tcsetattr " + path);
    return fd;
}

// One client's connection, from its accept to its end.
class Session {
public:
    Session(UniqueFd client, UniqueFd device, int stopFd, ModemLines& lines)
        : client_(std::move(client)), device_(std::move(device)), stopFd_(stopFd), lines_(lines),
          control_(device_.Get(), lines) {}

    // Returns when the client has left (after its last bytes reached the
    // device), when the device is gone, or when the bridge is stopped.
    void Run();

private:
    void Digest();
    void Handle(const TelnetEvent& event);
    void Queue(const std::vector<uint8_t>& bytes) { toClient_.insert(toClient_.end(), bytes.begin(), bytes.end()); }
    void ReadClient();
    void WriteClient();
    void ReadDevice();
    void WriteDevice();
    void ClientLeft();

    UniqueFd client_;
    UniqueFd device_;
    int stopFd_;
    ModemLines& lines_;
    ComPortControl control_;
    telnet::TelnetFilter filter_;
    TelnetOptions options_;
    std::vector<uint8_t> fromClient_;  // as received, not yet through the filter
    std::size_t digested_ = 0;
    std::deque<TelnetEvent> held_;     // commands waiting for the data before them to reach the device
    std::vector<uint8_t> toDevice_;
    std::vector<uint8_t> fromDevice_;  // the chip's bytes, not yet escaped for the client
    std::vector<uint8_t> toClient_;
    bool clientGone_ = false;
    bool deviceGone_ = false;
};

void Session::Run() {
    Queue(options_.Opening());
    WriteClient();
    while (!deviceGone_) {
        Digest();
        if (clientGone_ && held_.empty() && toDevice_.empty()) return;
        const bool allDigested = digested_ == fromClient_.size() && held_.empty();
        const bool readClient =
            !clientGone_ && allDigested && toDevice_.empty() && toClient_.size() < kMostForClient;
        const short clientEvents = static_cast<short>((readClient ? POLLIN : 0) | (toClient_.empty() ? 0 : POLLOUT));
        const short deviceEvents =
            static_cast<short>((fromDevice_.size() < kChunk ? POLLIN : 0) | (toDevice_.empty() ? 0 : POLLOUT));
        // A descriptor with nothing asked of it stays out: its hang-up would wake the poll for nothing.
        pollfd fds[3] = {{clientEvents != 0 ? client_.Get() : -1, clientEvents, 0},
                         {deviceEvents != 0 ? device_.Get() : -1, deviceEvents, 0},
                         {stopFd_, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            FailCall("rfc2217: poll");
        }
        if (fds[2].revents != 0) return;
        if (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) WriteDevice();
        if (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) ReadDevice();
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) ReadClient();
        WriteClient();
    }
}

// Data and commands reach the device in the order the client sent them: a
// rate change takes effect after the bytes before it, not before.
void Session::Digest() {
    std::vector<uint8_t> data;
    std::vector<TelnetEvent> events;
    for (;;) {
        while (!held_.empty()) {
            if (!toDevice_.empty()) WriteDevice();
            if (!toDevice_.empty()) return;
            Handle(held_.front());
            held_.pop_front();
        }
        if (digested_ == fromClient_.size()) {
            fromClient_.clear();
            digested_ = 0;
            return;
        }
        // One byte at a time: the filter gives data and events apart, and
        // one byte is either data or the end of an event.
        data.clear();
        events.clear();
        filter_.Feed(std::span(&fromClient_[digested_], 1), data, events);
        ++digested_;
        toDevice_.insert(toDevice_.end(), data.begin(), data.end());
        held_.insert(held_.end(), events.begin(), events.end());
    }
}

void Session::Handle(const TelnetEvent& event) {
    if (event.kind != TelnetEvent::Kind::Subnegotiation) {
        Queue(options_.Answer(event));
        return;
    }
    if (event.option != telnet::kComPortOption) return;
    const auto reply = control_.Handle(event.payload);
    if (reply.purgeReceived) fromDevice_.clear();
    if (reply.purgeTransmit) toDevice_.clear();
    if (!reply.answer.empty()) Queue(telnet::Subnegotiation(telnet::kComPortOption, reply.answer));
}

void Session::ReadClient() {
    uint8_t buffer[kChunk];
    const ssize_t got = ::recv(client_.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
        fromClient_.insert(fromClient_.end(), buffer, buffer + got);
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    ClientLeft();
}

void Session::WriteClient() {
    if (clientGone_) return;
    if (toClient_.empty() && !fromDevice_.empty()) {
        telnet::AppendEscaped(toClient_, fromDevice_);
        fromDevice_.clear();
    }
    while (!toClient_.empty()) {
        const ssize_t put = ::send(client_.Get(), toClient_.data(), toClient_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (put > 0) {
            toClient_.erase(toClient_.begin(), toClient_.begin() + put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ClientLeft();
        return;
    }
}

void Session::ReadDevice() {
    const std::size_t room = kChunk - std::min(kChunk, fromDevice_.size());
    if (room == 0) return;  // a hang-up then shows on the next write, or once there is room
    uint8_t buffer[kChunk];
    const ssize_t got = ::read(device_.Get(), buffer, room);
    if (got > 0) {
        // Nobody to hand them to once the client has left.
        if (!clientGone_) fromDevice_.insert(fromDevice_.end(), buffer, buffer + got);
        return;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return;
    deviceGone_ = true;  // EIO or end of file: the simulator closed its end
}

void Session::WriteDevice() {
    while (!toDevice_.empty()) {
        const ssize_t put = ::write(device_.Get(), toDevice_.data(), toDevice_.size());
        if (put > 0) {
            toDevice_.erase(toDevice_.begin(), toDevice_.begin() + put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        deviceGone_ = true;
        toDevice_.clear();
        return;
    }
}

void Session::ClientLeft() {
    clientGone_ = true;
    toClient_.clear();
    fromDevice_.clear();
}

}  // namespace

Rfc2217Bridge::Rfc2217Bridge(uint16_t port, std::string devicePath, ModemLines& lines)
    : devicePath_(std::move(devicePath)), lines_(lines) {
    const std::string where = "127.0.0.1:" + std::to_string(port);
    stop_ = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop_.Valid()) FailCall("rfc2217: eventfd");
    listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_.Valid()) FailCall("rfc2217: socket");
    const int on = 1;
    setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        FailCall("rfc2217: cannot listen on " + where);
    if (::listen(listener_.Get(), 1) != 0) FailCall("rfc2217: cannot listen on " + where);
    socklen_t size = sizeof address;
    if (::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        FailCall("rfc2217: getsockname");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

Rfc2217Bridge::~Rfc2217Bridge() { Stop(); }

void Rfc2217Bridge::Stop() {
    if (!thread_.joinable()) return;
    const uint64_t one = 1;
    if (::write(stop_.Get(), &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow, which one write cannot reach.
    }
    thread_.join();
}

void Rfc2217Bridge::Run() {
    try {
        for (;;) {
            pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                FailCall("rfc2217: poll");
            }
            if (fds[1].revents != 0) return;
            UniqueFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!client.Valid()) {
                if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
                FailCall("rfc2217: accept");
            }
            // One client, as a serial port has one host; later ones are refused.
            listener_.Reset();
            const int on = 1;
            setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            UniqueFd device = OpenDevice(devicePath_);
            // Opening a serial device raises DTR and RTS; closing it drops them.
            lines_.SetBoth(true);
            Session(std::move(client), std::move(device), stop_.Get(), lines_).Run();
            lines_.SetBoth(false);
            return;
        }
    } catch (const SimFailure& failure) {
        failure_ = failure.what();
    }
}

}  // namespace zantor::sim
