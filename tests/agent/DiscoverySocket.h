#pragma once

// A datagram socket standing in for the agent's discovery socket in the
// in-process loop tests, with discovery requests already waiting in it.

#include "CSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

namespace agenttest
{
inline CSocket* DiscoverySocketWith(int nRequests)
{
    static const char kRequest[] = "TAVRINE_HALSEN#";
    const int nLength = static_cast<int>(sizeof kRequest - 1);
    CSocket* socket = new CSocket;
    socket->Socket(SOCK_DGRAM);
    EXPECT_EQ(socket->Bind(0), 0);
    sockaddr_in address = {};
    socklen_t length = sizeof address;
    getsockname(socket->GetSd(), reinterpret_cast<sockaddr*>(&address), &length);
    CSocket sender;
    sender.Socket(SOCK_DGRAM);
    for (int i = 0; i < nRequests; ++i)
        EXPECT_EQ(sender.SendTo(kRequest, nLength, "127.0.0.1", ntohs(address.sin_port), 0), nLength);
    return socket;
}
} // namespace agenttest
