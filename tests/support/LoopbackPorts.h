// Loopback TCP ports for servers that tests start: free ones to hand out, and
// whether a given process is the one listening on a port.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace zantor::test {

// `count` distinct ports the kernel had free just now. Another process may
// still take one before our server binds it: callers check with ListensOn
// and try again.
inline std::vector<uint16_t> FreeLoopbackPorts(std::size_t count) {
    std::vector<int> sockets;
    std::vector<uint16_t> ports;
    // All held at once, so that the kernel cannot hand out one port twice.
    for (std::size_t i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            if (fd >= 0) ::close(fd);
            break;
        }
        sockets.push_back(fd);
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int fd : sockets) ::close(fd);
    if (ports.size() != count) ports.clear();
    return ports;
}

// True when process `pid` holds the socket listening on 127.0.0.1:`port`.
// Read from /proc rather than by connecting: a connection to ser2net opens
// the device behind it, which a simulated chip would take for a host.
inline bool ListensOn(pid_t pid, uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    std::string inode;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        char wanted[16];
        std::snprintf(wanted, sizeof wanted, ":%04X", port);
        // 0A: listening; the address is the kernel's hex of 127.0.0.1.
        if (state == "0A" && local == std::string("0100007F") + wanted) break;
        inode.clear();
    }
    if (inode.empty()) return false;
    const std::string socket = "socket:[" + inode + "]";
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(entry.path(), error).string() == socket) return true;
    }
    return false;
}

}  // namespace zantor::test
