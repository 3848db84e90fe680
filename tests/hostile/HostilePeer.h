#pragma once

// A bare TCP peer of the agent that the client library would not be:
// bound to a source address of its own on loopback, with a receive buffer
// as small as the test asks, sending raw bytes and reading what comes.

#include "HalsenClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace hostiletest
{
inline halsen::Packet Request(int command, int stamp, const std::string& body)
{
    halsen::Packet p;
    p.command = command;
    p.stamp = stamp;
    p.body = body;
    return p;
}

// A TCP connection from `source` to the agent on 127.0.0.1, with the
// receive buffer given (0: the system's), or -1.
inline int ConnectFrom(const char* source, int receiveBuffer = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from = {};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(halsen::kAgentPort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

class HostilePeer
{
public:
    HostilePeer() = default;
    ~HostilePeer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    bool Connect(const char* source, int receiveBuffer = 0)
    {
        m_fd = ConnectFrom(source, receiveBuffer);
        return m_fd >= 0;
    }

    bool Send(const std::string& bytes)
    {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // What arrives until `part` is among it, the peer closes, or
    // timeoutMs pass without a byte.
    std::string ReadUntil(const std::string& part, int timeoutMs)
    {
        std::string got;
        pollfd p = {m_fd, POLLIN, 0};
        while (got.find(part) == std::string::npos && poll(&p, 1, timeoutMs) > 0)
        {
            char buf[4096];
            const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};
} // namespace hostiletest
