// A person's day with the web console, in a real browser: two agents,
// halsend watching both and serving its pages, and
// headless Chromium driven by the Selenium story in console_story.py. The
// sandbox's process namespace ends whatever the story leaves behind.

#include "AgentFleet.h"

#include <iostream>

namespace
{
using namespace halsendtest;
using namespace fleettest;

const char kViewer[] = "viewer";
const char kViewerPassword[] = "viewer-secret";
const int kStoryMs = 170000;

// An account with right 1 only: it may look and rebuild, but not create.
// Making accounts is for a client on the agent's own machine, which shows
// it with the identity in the agent's profile: so halsenctl runs there,
// after `prefix` (which enters that machine).
::testing::AssertionResult MakeViewer(const std::string& prefix)
{
    int status = -1;
    const std::string halsenctl = std::string("HALSEN_PASSWORD=") + logontest::kAdminPassword +
                                  " " TAVRINE_BUILD_DIR "/client/halsenctl --user " + logontest::kAdmin +
                                  " send 'cd Users' 'invoke CreateUser@" + kViewer + "@" + kViewerPassword + "@1'";
    const std::string out = simtest::Shell(prefix + " sh -c \"" + halsenctl + "\" 2>&1", &status);
    if (status != 0)
        return ::testing::AssertionFailure() << out;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MakeViewerSoon(const std::string& prefix)
{
    ::testing::AssertionResult made = ::testing::AssertionFailure();
    WaitUntil([&] { return bool(made = MakeViewer(prefix)); }, 20000);
    return made;
}

std::string ThisHost()
{
    char name[256] = "";
    gethostname(name, sizeof name - 1);
    return name;
}

double Up(const std::string& agent) { return Metric(Metrics(), "tavrine_agent_up{agent=\"" + agent + "\"}"); }

// halsend's own machine has an agent, found by the broadcast on loopback:
// arrays are made and deleted only by a server on the agent's machine.
// The other agent is on a machine of its own, named in the settings by
// its address, which is also its name in halsend.
class ConsoleStory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(logontest::CreateAdmin());
        WriteFile("/etc/tavrine/Dorvik.rc", "[Morliven]\nNumOfDevice=1\nDevice1=RAID\nPath1=" MVRAID_PATH "\n");
        m_here = std::make_unique<ChildProcess>(std::vector<std::string>{TAVRINE_BUILD_DIR "/agent/dorvik"},
                                                "/tmp/agent.log");
        ASSERT_TRUE(MakeViewerSoon("")) << m_here->Log();
        ASSERT_NO_FATAL_FAILURE(MakeNetwork(1));
        ASSERT_NO_FATAL_FAILURE(MakeHome(1));
        m_there = StartAgent(1);
        ASSERT_TRUE(MakeViewerSoon("ip netns exec fleet1 unshare --mount sh -c 'mount --bind " + Home(1) +
                                   "/etc /etc/tavrine && exec \"$0\" \"$@\"'"))
            << m_there->Log();
        WriteConfig(logontest::kAdminPassword, "Static=" + Address(1) + "\n");
        // [Http] comes last: the pages are served from this source tree.
        std::ofstream(kConfig, std::ios::app) << "ConsoleFolder=" TAVRINE_SOURCE_DIR "/server/console\n";
        m_server = std::make_unique<HalsendProcess>();
        ASSERT_TRUE(WaitUntil([] { return Up(ThisHost()) == 1 && Up(Address(1)) == 1; }, 30000)) << m_server->Log();
    }

    // The story's environment: where halsend serves, who logs on, and the
    // local agent's simulated controller, which the story fails a disk of.
    // The simulator's library stays out of the browser.
    std::vector<std::string> StoryCommand() const
    {
        return {"env",
                "-u",
                "LD_PRELOAD",
                "STORY_URL=http://127.0.0.1:" + std::to_string(kHttpPort) + "/",
                "STORY_SHOTS=" TAVRINE_BUILD_DIR "/tests/web/shots",
                "STORY_AGENTS=" + ThisHost() + "," + Address(1),
                std::string("STORY_SIM_STATE=") + getenv("ZELSIM_STATE"),
                std::string("STORY_ADMIN=") + logontest::kAdmin + ":" + logontest::kAdminPassword,
                std::string("STORY_VIEWER=") + kViewer + ":" + kViewerPassword,
                "/usr/bin/python3",
                TAVRINE_SOURCE_DIR "/tests/web/console_story.py"};
    }

    std::unique_ptr<ChildProcess> m_here;
    std::unique_ptr<ChildProcess> m_there;
    std::unique_ptr<HalsendProcess> m_server;
};

TEST_F(ConsoleStory, AnAdministratorMakesAnArrayLosesADiskAndRebuildsItAndAViewerMayNotCreate)
{
    ChildProcess story(StoryCommand(), "/tmp/story.log");
    const int status = story.WaitExit(kStoryMs);
    std::cout << story.Log();
    EXPECT_EQ(status, 0) << "halsend's log:\n" << m_server->Log();
}
} // namespace
