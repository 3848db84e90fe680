// halsend's logon to an agent outlives the agent's idle time-out (two
// minutes without a packet logs a connection's users off): with the agent's
// ticks and halsend's event reads far apart, only halsend's keep-alive
// crosses the connection, and after that time an invoke and a tree read
// through halsend are still served on the first logon: a logged-off
// connection would be answered with the no-user notice, and halsend would
// log on anew and say so.

#include "ServerAgentSupport.h"

#include <nlohmann/json.hpp>

namespace
{
using namespace halsendtest;

// The agent's idle time-out and a margin past it.
const int kQuietSeconds = 120 + 20;

size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(KeepAlive, TheLogonOutlivesTheAgentsIdleTimeOut)
{
    PrepareAgent();
    auto agent = StartAgent();
    {
        halsen::Connection c;
        ASSERT_TRUE(agenttest::ConnectToAgent(c));
        EXPECT_EQ(agenttest::Ask(c, halsen::kSet, "PollFrequency@3600").finish, "800@Functional");
    }
    WriteConfig(Password(), "KeepAliveSeconds=60\n");
    simtest::Shell("sed -i 's/^EventPollSeconds=.*/EventPollSeconds=3600/' " + std::string(kConfig));
    HalsendProcess server;
    ASSERT_TRUE(server.WaitForLog("agent vm (127.0.0.1:710): up")) << server.Log();

    std::this_thread::sleep_for(std::chrono::seconds(kQuietSeconds));

    const httplib::Result invoke =
        Post("/api/agents/vm/invoke", R"({"path": "/", "method": "GetReportNoticeList", "arguments": ""})");
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->status, 200) << invoke->body;
    EXPECT_EQ(nlohmann::json::parse(invoke->body, nullptr, false).value("code", 0), 800) << invoke->body;
    const httplib::Result tree = Get("/api/agents/vm/tree?path=/RAID/MVP1/System");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->status, 200) << tree->body;
    const std::string log = server.Log();
    EXPECT_EQ(Count(log, ": up"), 1u) << "halsend logged on again:\n" << log;
    EXPECT_EQ(log.find("logon again"), std::string::npos) << log;
}
} // namespace
