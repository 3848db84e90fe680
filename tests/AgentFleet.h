#pragma once

// Agents on machines of their own inside one test's sandbox: a bridge in
// the test's network namespace and one namespace per agent joined to it,
// each agent with its own host name, profile, accounts, logs, /run and
// simulated controller. Needs MVRAID_PATH (the plug-in) defined.

#include "HalsendHarness.h"
#include "LogonHelpers.h"

#include <memory>
#include <string>

namespace fleettest
{
inline std::string Address(int i) { return "10.77.0." + std::to_string(10 + i); }
inline std::string Name(int i) { return "agent" + std::to_string(i); }
inline std::string Home(int i) { return "/tmp/fleet/" + std::to_string(i); }
inline std::string SimState(int i) { return Home(i) + "/zelsim.state"; }
const char kBroadcast[] = "10.77.0.255";

// The bridge and `agents` namespaces, each with the bridge as its way out
// so that its announcements reach a server in the test's namespace. The
// agents' names go in the sandbox's own /etc/hosts: an agent looks its
// host name up at start, and would otherwise wait for a name server that
// the sandbox does not have.
inline void MakeNetwork(int agents)
{
    std::string script = "set -e; ip link add br-fleet type bridge; ip addr add 10.77.0.1/24 dev br-fleet;"
                         "ip link set br-fleet up;";
    for (int i = 1; i <= agents; ++i)
    {
        const std::string ns = "fleet" + std::to_string(i), veth = "vf" + std::to_string(i);
        script += "ip netns add " + ns + "; ip link add " + veth + " type veth peer name eth0 netns " + ns +
                  "; ip link set " + veth + " master br-fleet up; ip -n " + ns + " addr add " + Address(i) +
                  "/24 dev eth0; ip -n " + ns + " link set eth0 up; ip -n " + ns + " link set lo up; ip -n " + ns +
                  " route add default via 10.77.0.1; echo '" + Address(i) + " " + Name(i) + "' >>/etc/hosts;";
    }
    int status = -1;
    const std::string out = simtest::Shell(script + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
}

// Agent i's profile, log folders and simulated controller from `preset`.
inline void MakeHome(int i, const std::string& preset = "one-adapter")
{
    const std::string home = Home(i);
    int status = -1;
    simtest::Shell("mkdir -p " + home + "/etc " + home + "/log/misc " + home + "/run && ZELSIM_STATE=" + SimState(i) +
                       " zelsim init " + preset +
                       " && printf '[Morliven]\\nNumOfDevice=1\\nDevice1=RAID\\n"
                       "Path1=" MVRAID_PATH "\\n' >" +
                       home + "/etc/Dorvik.rc",
                   &status);
    ASSERT_EQ(status, 0) << home;
}

// The agent in its namespace with its own /etc/tavrine, /var/log/tavrine
// and /run (where an agent holds the lock that allows one agent per
// machine); it makes its administrator account the first time.
inline std::unique_ptr<halsendtest::ChildProcess> StartAgent(int i)
{
    const std::string home = Home(i);
    const std::string agent = std::string(TAVRINE_BUILD_DIR) + "/agent/dorvik";
    const std::string script = "hostname " + Name(i) + " && mount --bind " + home + "/etc /etc/tavrine && mount --bind " +
                               home + "/log /var/log/tavrine && mount --bind " + home +
                               "/run /run && { [ -f /etc/tavrine/ZELRAID.PWD ] || " + agent + " -i " +
                               logontest::kAdmin + " " + logontest::kAdminPassword + " >/dev/null; } && exec " + agent;
    return std::make_unique<halsendtest::ChildProcess>(
        std::vector<std::string>{"ip", "netns", "exec", "fleet" + std::to_string(i), "unshare", "--mount", "--uts",
                                 "sh", "-c", script},
        home + "/agent.log", "ZELSIM_STATE=" + SimState(i));
}
} // namespace fleettest
