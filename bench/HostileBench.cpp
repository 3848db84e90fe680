// A good management server's round trips while hostile peers attack the
// agent: one logged-on connection keeps one ping in flight for S seconds,
// first alone, then under each attack in turn, and the rate under attack
// is printed as a share of the rate alone. The attacks run in a process of
// their own, so they take the machine's cores as a real attacker would:
//
//   trickle    1000 connections, each with a packet begun, sending one more
//              byte a second (spread evenly over the second)
//   discovery  discovery requests as fast as one socket, and 300 sockets of
//              their own ports, can send them
//   logon      failed logons from 127.0.0.2, 20 at a time, each over a new
//              connection
//   notices    20 peers that never read while another peer makes the agent
//              send a notice to every connection as fast as it can (the
//              kernel takes about a megabyte of notices for each before the
//              agent has to keep any, so only a flood makes them matter)
//
// The flood reaches the good server too, which reads each notice before
// its answer, so the flood alone slows it. Its baseline is therefore the
// same flood with no other peer ("flood", run just before it): what the
// silent peers cost is the rate under "notices" as a share of that.
//
// The agent runs with the tests' plug-in (whose method Notify makes the
// notices). Prints each rate, the ratio and the agent's resident size
// after the attack, and its peak.
//
//   tools/sandbox -- build/bench/hostile_bench [--seconds S] [--attack NAME]
//   (--attack notices runs its baseline, flood, first)
//
// It starts the agent and binds its ports, so it runs only in the sandbox.

#include "HalsenClient.h"
#include "HostilePeer.h"
#include "LinkLoad.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
const char kAgent[] = TAVRINE_BUILD_DIR "/agent/dorvik";
const char kAgentLog[] = "/tmp/hostile-bench-agent.out";
const char kUser[] = "bench";
const char kPassword[] = "bench-secret";
const char kAttacker[] = "127.0.0.2";

using hostiletest::ConnectFrom;
using hostiletest::Request;

// Waits up to ms for something to read, and reads it away; false when
// the peer is gone.
bool ReadAway(int fd, int ms)
{
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return true;
    char buf[65536];
    return recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0;
}

// Reads away whatever comes for `ms`.
void ReadFor(int fd, int ms)
{
    const auto end = linkload::Clock::now() + std::chrono::milliseconds(ms);
    for (auto now = linkload::Clock::now(); now < end; now = linkload::Clock::now())
        ReadAway(fd, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count()));
}

[[noreturn]] void Trickle()
{
    const std::string packet = halsen::Encode(Request(halsen::kGet, 1, std::string(250, 'x')));
    std::vector<int> peers;
    std::vector<size_t> sent;
    for (int i = 0; i < 1000; ++i)
    {
        peers.push_back(ConnectFrom("127.0.0.1"));
        sent.push_back(0);
    }
    for (;;)
    {
        for (size_t i = 0; i < peers.size(); ++i)
        {
            if (peers[i] < 0 || send(peers[i], packet.data() + sent[i], 1, MSG_NOSIGNAL) != 1 ||
                ++sent[i] == packet.size() - 1)
            {
                // A dropped peer comes back and begins anew.
                if (peers[i] >= 0)
                    close(peers[i]);
                peers[i] = ConnectFrom("127.0.0.1");
                sent[i] = 0;
            }
            usleep(1000);
        }
    }
}

[[noreturn]] void DiscoveryFlood()
{
    std::vector<int> sockets;
    for (int i = 0; i < 300; ++i)
        sockets.push_back(linkload::ConnectLoopback(SOCK_DGRAM, halsen::kDiscoveryPort));
    const std::string request = "TAVRINE_HALSEN#flood";
    for (;;)
    {
        for (int i = 0; i < 300; ++i)
            send(sockets[0], request.data(), request.size(), 0);
        for (int fd : sockets)
            send(fd, request.data(), request.size(), 0);
    }
}

[[noreturn]] void FailedLogons()
{
    const unsigned long elsewhere[2] = {0, 0};
    const std::string guess = halsen::Encode(Request(
        halsen::kAccess, 1, halsen::LogonBody(elsewhere, halsen::EncodeCredential(kUser, "guess"))));
    std::vector<int> guessers(20, -1);
    for (;;)
    {
        for (int& fd : guessers)
        {
            // A guesser whose refusal came tries again on a new connection.
            if (fd >= 0 && !ReadAway(fd, 0))
            {
                close(fd);
                fd = -1;
            }
            if (fd < 0 && (fd = ConnectFrom(kAttacker)) >= 0)
                linkload::SendAll(fd, guess);
        }
        usleep(10000);
    }
}

// A peer makes the agent send a notice to every connection as fast as it
// can, while `silentPeers` peers never read.
[[noreturn]] void NoticeFlood(int silentPeers)
{
    std::vector<int> silent;
    for (int i = 0; i < silentPeers; ++i)
        silent.push_back(ConnectFrom("127.0.0.1", 4096));
    halsen::Connection maker;
    std::string error;
    if (!maker.Connect("127.0.0.1", halsen::kAgentPort, error) || !maker.LogOn(kUser, kPassword, error))
        _exit(1);
    std::vector<halsen::Packet> replies;
    maker.Request(Request(halsen::kCd, 1, "Dev"), replies, 5000);
    std::string burst;
    for (int i = 0; i < 100; ++i)
        burst += halsen::Encode(Request(halsen::kInvoke, i, "Notify@8194"));
    for (;;)
    {
        maker.SendRaw(burst);
        for (int finished = 0; finished < 100;)
        {
            halsen::Packet p;
            if (maker.Receive(p, 5000) != halsen::Connection::kGot)
                _exit(1);
            finished += p.kind == halsen::kFinish ? 1 : 0;
        }
        // A silent peer that was dropped comes back, silent again.
        for (int& fd : silent)
        {
            pollfd p = {fd, POLLRDHUP, 0};
            if (poll(&p, 1, 0) > 0)
            {
                close(fd);
                fd = ConnectFrom("127.0.0.1", 4096);
            }
        }
    }
}

[[noreturn]] void FloodAlone()
{
    NoticeFlood(0);
}

[[noreturn]] void FloodWithSilentPeers()
{
    NoticeFlood(20);
}

struct Attack
{
    const char* name;
    void (*run)();
};

const Attack kAttacks[] = {
    {"trickle", Trickle},
    {"discovery", DiscoveryFlood},
    {"logon", FailedLogons},
    {"flood", FloodAlone},
    {"notices", FloodWithSilentPeers},
};

// The attack runs in a process group of its own, so that its end takes
// the helpers it started along.
pid_t StartAttack(const Attack& attack)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        attack.run();
    }
    setpgid(pid, pid);
    return pid;
}

void StopAttack(pid_t attacker)
{
    kill(-attacker, SIGTERM);
    waitpid(attacker, nullptr, 0);
    while (waitpid(-attacker, nullptr, WNOHANG) > 0)
        continue;
}

double GoodRate(halsen::Connection& good, int seconds)
{
    std::vector<linkload::Client> clients(1);
    clients[0].fd = good.Fd();
    clients[0].request = halsen::Encode(Request(halsen::kPing, 0, ""));
    return linkload::RunLoad(clients, linkload::AgentAnswerEnd, seconds, false).Rate();
}

long RssKb(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* f = fopen(path.c_str(), "r");
    long kb = -1;
    char line[256];
    while (f && fgets(line, sizeof line, f) && sscanf(line, "VmRSS: %ld kB", &kb) != 1)
    {
    }
    if (f)
        fclose(f);
    return kb;
}

bool ParseArgs(int argc, char** argv, int& seconds, std::string& only)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string arg = argv[i];
        if (arg == "--seconds" && atoi(argv[i + 1]) > 0)
            seconds = atoi(argv[i + 1]);
        else if (arg == "--attack")
            only = argv[i + 1];
        else
            return false;
    }
    return argc % 2 == 1;
}

bool StartAgent(pid_t& agent)
{
    const std::string setup = std::string("printf '[Morliven]\\nNumOfDevice=1\\nDevice1=Dev\\nPath1=%s\\n' ") +
                              TEST_PLUGIN_PATH + " >/etc/tavrine/Dorvik.rc && " + kAgent + " -i " + kUser +
                              " " + kPassword + " >/dev/null";
    if (system(setup.c_str()) != 0)
        return false;
    agent = linkload::Start({kAgent}, kAgentLog);
    return linkload::WaitForTcp(halsen::kAgentPort, 10000);
}
} // namespace

int main(int argc, char** argv)
{
    int seconds = 5;
    std::string only;
    if (const int refused = linkload::RefuseToStart(ParseArgs(argc, argv, seconds, only), "hostile_bench",
                                                    "[--seconds S] [--attack trickle|discovery|logon|flood|notices]"))
        return refused;
    rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_NOFILE, &limit);
    pid_t agent = -1;
    halsen::Connection good;
    std::string error;
    if (!StartAgent(agent) || !good.Connect("127.0.0.1", halsen::kAgentPort, error) ||
        !good.LogOn(kUser, kPassword, error))
    {
        fprintf(stderr, "hostile_bench: the agent did not start or let the good server on (%s); see %s\n",
                error.c_str(), kAgentLog);
        linkload::Stop(agent);
        return 1;
    }
    linkload::SendWithoutDelay(good.Fd());
    const double alone = GoodRate(good, seconds);
    printf("good server alone: %.0f round trips per second\n", alone);
    double flood = 0;
    for (const Attack& attack : kAttacks)
    {
        const bool baseline = std::string(attack.name) == "flood";
        if (!only.empty() && only != attack.name && !(baseline && only == "notices"))
            continue;
        const pid_t attacker = StartAttack(attack);
        // The attack takes hold before the good server is timed; the good
        // server reads meanwhile, as one always does.
        ReadFor(good.Fd(), 2000);
        const double rate = GoodRate(good, seconds);
        const long rss = RssKb(agent);
        StopAttack(attacker);
        printf("under %-9s: %.0f round trips per second, %.2f of alone; agent RSS %ld kB", attack.name, rate,
               alone > 0 ? rate / alone : 0.0, rss);
        if (std::string(attack.name) == "notices" && flood > 0)
            printf("; %.2f of the same flood without them", rate / flood);
        printf("\n");
        flood = baseline ? rate : flood;
        ReadFor(good.Fd(), 1000);
    }
    printf("agent peak RSS %ld kB\n", linkload::PeakRssKb(agent));
    linkload::Stop(agent);
    return 0;
}
