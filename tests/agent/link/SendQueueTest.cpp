#include "CSendQueue.h"
#include "CSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A loopback connection whose agent side is a non-blocking CSocket with a
// small send buffer, so that sends are taken in part.
class SendQueueTest : public testing::Test
{
protected:
    static constexpr int kSmall = 4096;

    void SetUp() override
    {
        CSocket listener;
        listener.Socket(SOCK_STREAM);
        ASSERT_EQ(listener.Bind(0), 0);
        listener.Listen(1);
        sockaddr_in address = {};
        socklen_t length = sizeof address;
        getsockname(listener.GetSd(), reinterpret_cast<sockaddr*>(&address), &length);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_peer = socket(AF_INET, SOCK_STREAM, 0);
        setsockopt(m_peer, SOL_SOCKET, SO_RCVBUF, &kSmall, sizeof kSmall);
        ASSERT_EQ(connect(m_peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        listener.Accept(m_agent);
        ASSERT_TRUE(m_agent.SetNonBlocking());
        setsockopt(m_agent.GetSd(), SOL_SOCKET, SO_SNDBUF, &kSmall, sizeof kSmall);
    }

    void TearDown() override { close(m_peer); }

    // Reads what has arrived without waiting.
    void ReadSome(std::string& into)
    {
        char buf[1500];
        const ssize_t n = recv(m_peer, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0)
            into.append(buf, static_cast<size_t>(n));
    }

    CSocket m_agent;
    int m_peer = -1;
};

// Chunks of every size from one byte up, more of them than one send hands
// over and more bytes than the socket takes at once, arrive whole and in
// order however the sends cut them.
TEST_F(SendQueueTest, PartialSendsKeepTheByteStream)
{
    CSendQueue queue;
    std::string sent;
    for (int n = 1; n <= 1000; ++n)
    {
        const std::string chunk(static_cast<size_t>(n), static_cast<char>('a' + n % 26));
        queue.Append(chunk.data(), n);
        sent += chunk;
    }
    EXPECT_EQ(queue.GetLength(), static_cast<int>(sent.size()));
    std::string got;
    int nPartial = 0;
    for (int round = 0; round < 1000000 && got.size() < sent.size(); ++round)
    {
        ASSERT_EQ(queue.Flush(m_agent), 1);
        nPartial += !queue.IsEmpty();
        ReadSome(got);
    }
    EXPECT_GT(nPartial, 0);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetLength(), 0);
    EXPECT_EQ(got, sent);
}
} // namespace
