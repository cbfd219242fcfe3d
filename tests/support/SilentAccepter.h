// A plain TCP server on a loopback port that takes every connection and never
// sends a byte: what a client meets at a port that speaks no Telnet.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zantor::test {

class SilentAccepter {
public:
    SilentAccepter() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~SilentAccepter() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const int fd : clients_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    SilentAccepter(const SilentAccepter&) = delete;
    SilentAccepter& operator=(const SilentAccepter&) = delete;

    // 0 when no port could be had.
    uint16_t Port() const { return port_; }
    // Connections taken so far.
    int Accepted() const { return accepted_; }
    // What the clients sent, all connections together.
    std::vector<uint8_t> Heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void Serve() {
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const int fd : clients_) fds.push_back({fd, POLLIN, 0});
            // Short, so that the destructor's stop is seen soon.
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0) {
                    clients_.push_back(client);
                    ++accepted_;
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                uint8_t buffer[512];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    std::lock_guard lock(mutex_);
                    heard_.insert(heard_.end(), buffer, buffer + n);
                    continue;
                }
                // Gone: no longer polled.
                ::close(fds[i].fd);
                std::erase(clients_, fds[i].fd);
            }
        }
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<int> clients_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex mutex_;
    std::vector<uint8_t> heard_;
    std::thread thread_;
};

}  // namespace zantor::test
