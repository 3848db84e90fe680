// One pass of the agent's loop, in-process: with a discovery request, a new
// connection and a connection's request all waiting, the pass serves each
// of them, in that order. A peer that keeps the discovery port or the
// listening port busy must not keep the connections from being served.

#include "CAgentDoc.h"
#include "CSocket.h"
#include "CSvrSocket.h"
#include "DiscoverySocket.h"
#include "HalsenClient.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The datagrams still waiting in a socket.
int Waiting(CSocket* socket)
{
    int n = 0;
    char byte;
    while (recv(socket->GetSd(), &byte, 1, MSG_DONTWAIT) >= 0)
        ++n;
    return n;
}

class LoopPass : public testing::Test
{
protected:
    void SetUp() override
    {
        CaptureStdout();
        g_AgentDoc.ProcessSignal();
        g_AgentDoc.InitLocation();
        g_AgentDoc.ListenServerCall();
        const std::string said = GetCapturedStdout();
        ASSERT_NE(g_AgentDoc.m_pSvrLstnSocket, nullptr) << said;
    }

    void TearDown() override
    {
        CaptureStdout();
        g_AgentDoc.RemoveServer(nullptr);
        GetCapturedStdout();
    }

    // One wait and the pass it starts.
    static void OnePass()
    {
        const int nReady = g_AgentDoc.SelectOnce();
        ASSERT_GT(nReady, 0);
        g_AgentDoc.ReceiveData(nReady);
    }
};

TEST_F(LoopPass, ServesADiscoveryRequestANewConnectionAndTheReadyConnections)
{
    halsen::Connection served, newcomer;
    std::string error;
    ASSERT_TRUE(served.Connect("127.0.0.1", halsen::kAgentPort, error)) << error;
    g_AgentDoc.AcceptServerCall();
    ASSERT_EQ(g_AgentDoc.m_SvrList.GetCount(), 1);
    g_AgentDoc.m_pSvrBCRetSocket = agenttest::DiscoverySocketWith(3);
    ASSERT_TRUE(newcomer.Connect("127.0.0.1", halsen::kAgentPort, error)) << error;
    halsen::Packet ping;
    ping.command = halsen::kPing;
    ping.stamp = 7;
    ping.body = "still served";
    ASSERT_TRUE(served.Send(ping));
    // The request is in the agent's socket before the wait.
    pollfd arrived = {g_AgentDoc.m_SvrList.GetAt(1)->GetSd(), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, 2000), 1);

    OnePass();

    halsen::Packet answer;
    // No other pass runs meanwhile: what has not come in this time was
    // left for a later pass.
    ASSERT_EQ(served.Receive(answer, 500), halsen::Connection::kGot) << "the connection waited for another pass";
    EXPECT_EQ(answer.kind, halsen::kFinish);
    EXPECT_EQ(answer.stamp, 7);
    EXPECT_EQ(answer.body, "still served");
    EXPECT_EQ(g_AgentDoc.m_SvrList.GetCount(), 2) << "the new connection waited for another pass";
    EXPECT_EQ(Waiting(g_AgentDoc.m_pSvrBCRetSocket), 2) << "one discovery request a pass";
}
} // namespace
