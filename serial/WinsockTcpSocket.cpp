// Winsock behind the TCP seam.
#include "TcpSocket.h"
#include "WindowsText.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <timeapi.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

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

class WinsockTcpSocket final : public TcpSocket {
public:
    WinsockTcpSocket() {
        WSADATA data{};
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ready_ = WSACreateEvent();
    }
    ~WinsockTcpSocket() override {
        Close();
        CloseHandle(wake_);
        WSACloseEvent(ready_);
        if (started_) WSACleanup();
    }

    Refusal Connect(const std::string& host, const std::string& port, milliseconds limit,
                    std::string& error) override {
        const auto deadline = Clock::now() + limit;
        if (!started_) {
            error = "Winsock did not start";
            return Refusal::Failed;
        }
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
            hints.ai_protocol = IPPROTO_TCP;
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
            error = "the host name " + host + " does not resolve (" + SystemErrorText(static_cast<unsigned long>(lookup->rc)) + ")";
            return Refusal::NoSuchHost;
        }
        // The lookup is done with: a Wake() during the connect takes this
        // lock, and must not wait for the connect to end.
        wait.unlock();
        std::string reason = "no address";
        for (const addrinfo* address = lookup->found; address; address = address->ai_next) {
            if (TryAddress(*address, deadline, reason)) {
                // The line's sleeps of a few ms would otherwise end at the next 15.6 ms tick.
                if (!fineTimer_) fineTimer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
                return Refusal::None;
            }
            if (reason == "the program is ending") break;
        }
        error = reason;
        return Refusal::Failed;
    }

    void Close() override {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
        if (fineTimer_) timeEndPeriod(1);
        fineTimer_ = false;
    }

    long Receive(uint8_t* dst, std::size_t max) override {
        if (socket_ == INVALID_SOCKET) return -1;
        const int got = recv(socket_, reinterpret_cast<char*>(dst), static_cast<int>(std::min<std::size_t>(max, 1 << 20)), 0);
        if (got > 0) return got;
        if (got == 0) return -1;  // the peer closed
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    }

    long Send(const uint8_t* src, std::size_t count) override {
        if (socket_ == INVALID_SOCKET) return -1;
        const int put = send(socket_, reinterpret_cast<const char*>(src), static_cast<int>(std::min<std::size_t>(count, 1 << 20)), 0);
        if (put >= 0) return put;
        return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    }

    Ready WaitReceivable(milliseconds limit) override { return Await(FD_READ | FD_CLOSE, limit); }
    Ready WaitSendable(milliseconds limit) override { return Await(FD_WRITE | FD_CLOSE, limit); }

    Ready Pause(std::chrono::microseconds span) override {
        const auto length = std::chrono::ceil<milliseconds>(span);
        return WaitForSingleObject(wake_, static_cast<DWORD>(std::max<long long>(length.count(), 0))) == WAIT_OBJECT_0
                   ? Ready::Woken
                   : Ready::TimedOut;
    }

    void Wake() override {
        std::lock_guard lock(mutex_);
        woken_ = true;
        if (lookup_) {
            std::lock_guard inner(lookup_->mutex);
            lookup_->woken = true;
            lookup_->done.notify_all();
        }
        SetEvent(wake_);
    }

private:
    bool TryAddress(const addrinfo& address, Clock::time_point deadline, std::string& reason) {
        const SOCKET s = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
        if (s == INVALID_SOCKET) {
            reason = SystemErrorText(static_cast<unsigned long>(WSAGetLastError()));
            return false;
        }
        socket_ = s;
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        const BOOL one = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
        if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return true;
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            reason = SystemErrorText(static_cast<unsigned long>(WSAGetLastError()));
            Close();
            return false;
        }
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        const Ready ready = Await(FD_CONNECT, std::max(left, milliseconds::zero()));
        if (ready == Ready::Yes && connectError_ == 0) return true;
        reason = ready == Ready::Woken      ? "the program is ending"
                 : ready == Ready::TimedOut ? "no answer within the time allowed"
                                            : SystemErrorText(static_cast<unsigned long>(connectError_));
        Close();
        return false;
    }

    // The socket's state is asked first: an event already taken would not
    // be signalled again, and select() with no wait sees the state itself.
    Ready Await(long events, milliseconds limit) {
        if (socket_ == INVALID_SOCKET) return Ready::Failed;
        if (WaitForSingleObject(wake_, 0) == WAIT_OBJECT_0) return Ready::Woken;
        if (events != FD_CONNECT && Ready::Yes == Now(events)) return Ready::Yes;
        WSAEventSelect(socket_, ready_, events);
        const auto deadline = Clock::now() + limit;
        Ready result = Ready::TimedOut;
        for (;;) {
            if (events != FD_CONNECT && Now(events) == Ready::Yes) {
                result = Ready::Yes;
                break;
            }
            const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
            if (left < milliseconds::zero()) break;
            const HANDLE handles[2] = {ready_, wake_};
            const DWORD which = WaitForMultipleObjects(2, handles, FALSE, static_cast<DWORD>(left.count()));
            if (which == WAIT_OBJECT_0 + 1) {
                result = Ready::Woken;
                break;
            }
            if (which != WAIT_OBJECT_0) break;
            WSANETWORKEVENTS happened{};
            if (WSAEnumNetworkEvents(socket_, ready_, &happened) != 0) {
                result = Ready::Failed;
                break;
            }
            if (happened.lNetworkEvents & FD_CONNECT) {
                connectError_ = happened.iErrorCode[FD_CONNECT_BIT];
                result = connectError_ == 0 ? Ready::Yes : Ready::Failed;
                break;
            }
            if (happened.lNetworkEvents & events) {
                result = Ready::Yes;
                break;
            }
        }
        // Back to a plain non-blocking socket for the calls that follow.
        WSAEventSelect(socket_, ready_, 0);
        u_long nonBlocking = 1;
        ioctlsocket(socket_, FIONBIO, &nonBlocking);
        return result;
    }

    Ready Now(long events) {
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_SET(socket_, &readable);
        FD_SET(socket_, &writable);
        timeval none{0, 0};
        const int rc = select(0, (events & FD_READ) ? &readable : nullptr, (events & FD_WRITE) ? &writable : nullptr,
                              nullptr, &none);
        return rc > 0 ? Ready::Yes : rc < 0 ? Ready::Failed : Ready::TimedOut;
    }

    bool started_ = false;
    SOCKET socket_ = INVALID_SOCKET;
    HANDLE wake_;
    WSAEVENT ready_;
    int connectError_ = 0;
    std::mutex mutex_;
    bool woken_ = false;
    bool fineTimer_ = false;  // timeBeginPeriod(1) taken while connected
    std::shared_ptr<Lookup> lookup_;
};

}  // namespace

std::unique_ptr<TcpSocket> MakeTcpSocket() { return std::make_unique<WinsockTcpSocket>(); }

std::vector<std::string> ResolveHostAddresses(const std::string& host) {
    std::vector<std::string> addresses;
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0) {
        for (const addrinfo* at = found; at; at = at->ai_next) {
            char text[NI_MAXHOST];
            if (getnameinfo(at->ai_addr, static_cast<socklen_t>(at->ai_addrlen), text, sizeof text, nullptr, 0,
                            NI_NUMERICHOST) == 0)
                addresses.emplace_back(text);
        }
        freeaddrinfo(found);
    }
    WSACleanup();
    return addresses;
}

}  // namespace zantor
