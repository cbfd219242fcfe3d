// BSD sockets behind the TCP seam.
#include "TcpSocket.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zantor {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// getaddrinfo() cannot be bounded or woken, so it runs on a thread of its
// own that is left behind when the wait ends first.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool woken = false;
    int rc = 0;
    addrinfo* found = nullptr;
    ~Lookup() {
        if (found) freeaddrinfo(found);
    }
};

class PosixTcpSocket final : public TcpSocket {
public:
    PosixTcpSocket() {
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    }
    ~PosixTcpSocket() override {
        Close();
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    Refusal Connect(const std::string& host, const std::string& port, milliseconds limit,
                    std::string& error) override {
        const auto deadline = Clock::now() + limit;
        auto lookup = std::make_shared<Lookup>();
        {
            std::lock_guard lock(mutex_);
            if (woken_) {
                error = "the program is ending";
                return Refusal::Failed;
            }
            lookup_ = lookup;
        }
        std::thread([lookup, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
            std::lock_guard lock(lookup->mutex);
            lookup->rc = rc;
            lookup->found = found;
            lookup->finished = true;
            lookup->done.notify_all();
        }).detach();
        std::unique_lock wait(lookup->mutex);
        lookup->done.wait_until(wait, deadline, [&] { return lookup->finished || lookup->woken; });
        if (lookup->woken) {
            error = "the program is ending";
            return Refusal::Failed;
        }
        if (!lookup->finished) {
            error = "the host name " + host + " was not resolved within " + std::to_string(limit.count()) + " ms";
            return Refusal::NoSuchHost;
        }
        if (lookup->rc != 0) {
            error = "the host name " + host + " does not resolve (" + gai_strerror(lookup->rc) + ")";
            return Refusal::NoSuchHost;
        }
        // The lookup is done with: a Wake() during the connect takes this
        // lock, and must not wait for the connect to end.
        wait.unlock();
        std::string reason = "no address";
        for (const addrinfo* address = lookup->found; address; address = address->ai_next) {
            if (TryAddress(*address, deadline, reason)) return Refusal::None;
            if (reason == "the program is ending") break;
        }
        error = reason;
        return Refusal::Failed;
    }

    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    long Receive(uint8_t* dst, std::size_t max) override {
        if (fd_ < 0) return -1;
        for (;;) {
            const ssize_t got = ::recv(fd_, dst, max, 0);
            if (got > 0) return got;
            if (got == 0) return -1;  // the peer closed
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }

    long Send(const uint8_t* src, std::size_t count) override {
        if (fd_ < 0) return -1;
        for (;;) {
            const ssize_t put = ::send(fd_, src, count, MSG_NOSIGNAL);
            if (put > 0) {
                // A server that leaves Nagle on (ser2net does) holds the rest
                // of an answer until its first bytes are acknowledged. Data we
                // send puts Linux into delayed acknowledgements, which would
                // hold them for 40 ms; out of it, each read of ours
                // acknowledges what it took at once, and until our next send
                // it stays out.
                const int one = 1;
                setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            }
            if (put >= 0) return put;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        }
    }

    Ready WaitReceivable(milliseconds limit) override { return Await(POLLIN, limit); }
    Ready WaitSendable(milliseconds limit) override { return Await(POLLOUT, limit); }

    // One call on the wake pipe: a sleep costs no more than a wait.
    Ready Pause(std::chrono::microseconds span) override {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
        const timespec length{static_cast<time_t>(seconds.count()), static_cast<long>((span - seconds).count()) * 1000};
        pollfd wake{wake_[0], POLLIN, 0};
        return ::ppoll(&wake, wake_[0] >= 0 ? 1 : 0, &length, nullptr) > 0 ? Ready::Woken : Ready::TimedOut;
    }

    void Wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        if (lookup_) {
            std::lock_guard inner(lookup_->mutex);
            lookup_->woken = true;
            lookup_->done.notify_all();
        }
        if (wake_[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] ssize_t ignored = ::write(wake_[1], &byte, 1);
        }
    }

private:
    bool TryAddress(const addrinfo& address, Clock::time_point deadline, std::string& reason) {
        const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address.ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            return false;
        }
        fd_ = fd;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
        if (errno != EINPROGRESS) {
            reason = std::strerror(errno);
            Close();
            return false;
        }
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        const Ready ready = Await(POLLOUT, std::max(left, milliseconds::zero()));
        int failure = 0;
        socklen_t size = sizeof failure;
        if (ready == Ready::Yes && getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) == 0 && failure == 0)
            return true;
        reason = ready == Ready::Woken      ? "the program is ending"
                 : ready == Ready::TimedOut ? "no answer within the time allowed"
                                            : std::strerror(failure ? failure : errno);
        Close();
        return false;
    }

    Ready Await(short events, milliseconds limit) {
        if (fd_ < 0) return Ready::Failed;
        pollfd fds[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            const int rc = ::poll(fds, wake_[0] >= 0 ? 2 : 1, static_cast<int>(limit.count()));
            if (fds[1].revents & POLLIN) return Ready::Woken;
            if (rc < 0) return errno == EINTR ? Ready::TimedOut : Ready::Failed;
            if (rc == 0) return Ready::TimedOut;
            // A closed or broken connection shows when the receive or send is tried.
            return Ready::Yes;
        }
    }

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    bool woken_ = false;
    std::shared_ptr<Lookup> lookup_;
};

}  // namespace

std::unique_ptr<TcpSocket> MakeTcpSocket() { return std::make_unique<PosixTcpSocket>(); }

std::vector<std::string> ResolveHostAddresses(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (const addrinfo* at = found; at; at = at->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(at->ai_addr, at->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.emplace_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

}  // namespace zantor
