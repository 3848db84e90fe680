#include "AgentConnection.h"
#include "AgentProcess.h"
#include "HalsenClient.h"
#include "LogonHelpers.h"

#include <gtest/gtest.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace
{
// The segments with data that the connection has received so far.
unsigned DataSegmentsIn(int fd)
{
    tcp_info info = {};
    socklen_t length = sizeof info;
    EXPECT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
    return info.tcpi_data_segs_in;
}

struct AnswerCase
{
    const char* what;
    int command;
    const char* body;
    // The kinds of the answer's packets, in order.
    std::vector<int> kinds;
};

// The packets of one answer leave the agent in one send, so the peer gets
// them in one segment instead of waiting on a second one per answer.
TEST(AnswerSegmentsTest, EachAnswerArrivesInOneSegment)
{
    logontest::CreateAdmin();
    AgentProcess agent({});
    ASSERT_TRUE(agent.WaitForStdout(kRunningText)) << agent.Stdout();
    halsen::Connection c;
    ASSERT_TRUE(agenttest::ConnectToAgent(c));
    const AnswerCase cases[] = {
        {"ping", halsen::kPing, "", {halsen::kFinish}},
        {"get of the name", halsen::kGet, "name", {halsen::kData, halsen::kFinish}},
    };
    const int nRounds = 20;
    for (const AnswerCase& a : cases)
    {
        const unsigned nBefore = DataSegmentsIn(c.Fd());
        for (int i = 0; i < nRounds; ++i)
        {
            halsen::Packet request;
            request.command = a.command;
            request.stamp = i;
            request.body = a.body;
            std::vector<halsen::Packet> replies;
            ASSERT_EQ(c.Request(request, replies, 5000), halsen::Connection::kGot) << a.what;
            std::vector<int> kinds;
            for (const halsen::Packet& p : replies)
                kinds.push_back(p.kind);
            EXPECT_EQ(kinds, a.kinds) << a.what;
            EXPECT_EQ(replies.back().stamp, i) << a.what;
        }
        EXPECT_EQ(DataSegmentsIn(c.Fd()) - nBefore, static_cast<unsigned>(nRounds)) << a.what;
    }
}
} // namespace
