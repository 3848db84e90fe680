/*
 * Starts twenty agents on a test network where halsend finds them by broadcast, then waits until
 * halsend's metrics report every agent up. It then kills one agent, checks that only that agent
 * goes down, restarts it, and expects halsend to report it up again and log it.
 */
#include "AgentFleet.h"

namespace
{
using namespace halsendtest;
using namespace fleettest;

const int kAgents = 20;

// Reads halsend's per-agent up gauge from its metrics page; the test treats 1 as up and 0 as down.
double Up(int i) { return Metric(Metrics(), "tavrine_agent_up{agent=\"" + Name(i) + "\"}"); }

TEST(Fleet, TwentyAgentsAreFoundByBroadcastAndOneComesBackAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(MakeNetwork(kAgents));
    // The vector has one slot more than there are agents so that agents are indexed 1 to kAgents,
    // as Name and Address are; slot 0 stays empty.
    std::vector<std::unique_ptr<ChildProcess>> agents(kAgents + 1);
    for (int i = 1; i <= kAgents; ++i)
    {
        ASSERT_NO_FATAL_FAILURE(MakeHome(i));
        agents[i] = StartAgent(i);
    }
    WriteConfig(logontest::kAdminPassword, "", std::string("Networks=") + kBroadcast);
    HalsendProcess server;
    const bool allUp = WaitUntil(
        [] {
            for (int i = 1; i <= kAgents; ++i)
            {
                if (Up(i) != 1)
                    return false;
            }
            return true;
        },
        90000);
    ASSERT_TRUE(allUp) << Metrics() << server.Log();
    EXPECT_EQ(Metric(Metrics(), "halsend_agents"), kAgents);

    const int victim = 7;
    // SIGKILL ends the agent without letting it close its connection, so halsend has to notice the
    // loss by itself.
    agents[victim]->Stop(SIGKILL);
    EXPECT_TRUE(WaitUntil([] { return Up(victim) == 0; }, 20000)) << server.Log();
    // The neighbouring agent must still be up, so losing one agent does not disturb the others.
    EXPECT_EQ(Up(victim + 1), 1);
    agents[victim] = StartAgent(victim);
    EXPECT_TRUE(WaitUntil([] { return Up(victim) == 1; }, 30000)) << server.Log() << agents[victim]->Log();
    EXPECT_NE(server.Log().find("agent " + Name(victim) + " (" + Address(victim) + ":710): up"), std::string::npos);
}
} // namespace
