// Hostile peers against the real agent in the sandbox. While each attack
// runs, a good management server keeps being answered, the agent's memory
// stays bounded and the agent lives; how fast the good server is answered
// is bench/hostile_bench's to measure.

#include "AgentConnection.h"
#include "AgentProcess.h"
#include "CAddressGuards.h"
#include "CAnnounceLimit.h"
#include "CSvrSocket.h"
#include "HalsenClient.h"
#include "HostilePeer.h"
#include "LogonHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using hostiletest::HostilePeer;
using hostiletest::Request;

const int kReplyMs = 5000;
// What the agent may grow by under an attack. A thousand connections hold
// a 1 KiB receive buffer and a few hundred bytes of objects each, a peer
// that stops reading at most the notice limit of unsent bytes: a few MB
// in all. The rest is room for the sanitizers' own bookkeeping; the
// service unit allows the agent 256 MB.
const long kMostGrowthKb = 40 * 1024;

long RssKb(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (in >> word)
    {
        if (word == "VmRSS:")
        {
            long kb = 0;
            in >> kb;
            return kb;
        }
    }
    return -1;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class HostilePeersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The agent inherits the limit: a thousand peers and the agent's
        // descriptors for them.
        rlimit limit = {4096, 4096};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
#if defined(__SANITIZE_ADDRESS__)
        // A sanitized agent keeps freed memory in quarantine, 256 MB of it
        // by default, which would hide the growth the bound is about.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=4").c_str(), 1);
#endif
        std::string error;
        ASSERT_TRUE(m_listener.Open(error)) << error;
        agenttest::UseDevice("Dev", TEST_PLUGIN_PATH);
        logontest::CreateAdmin();
        m_agent.reset(new AgentProcess({}));
        ASSERT_TRUE(m_agent->WaitForStdout(kRunningText)) << m_agent->Stdout();
        halsen::Announcement first;
        ASSERT_TRUE(m_listener.Wait(first, kReplyMs));
        ASSERT_TRUE(agenttest::ConnectToAgent(m_good));
        m_nBaseRssKb = RssKb(m_agent->Pid());
    }

    void TearDown() override
    {
        EXPECT_TRUE(m_agent->IsRunning());
        EXPECT_LT(m_nPeakRssKb - m_nBaseRssKb, kMostGrowthKb) << "base " << m_nBaseRssKb << " kB";
    }

    // The good server's round trip, and a look at the agent meanwhile. The
    // agent's output is read while the answer is awaited: an attack makes
    // it write much, and a full pipe would stop it.
    void ExpectGoodServed(int stamp)
    {
        ASSERT_TRUE(m_good.Send(Request(halsen::kPing, stamp, "good")));
        const Clock::time_point start = Clock::now();
        halsen::Packet p;
        halsen::Connection::Status status = halsen::Connection::kTimeout;
        // Change notices that come first are not the answer.
        while ((status == halsen::Connection::kTimeout || (status == halsen::Connection::kGot && p.kind == halsen::kNotice)) &&
               MsSince(start) < kReplyMs)
        {
            status = m_good.Receive(p, 20);
            Watch();
        }
        ASSERT_EQ(status, halsen::Connection::kGot) << stamp;
        EXPECT_EQ(p.kind, halsen::kFinish);
        EXPECT_EQ(p.stamp, stamp);
        EXPECT_EQ(p.body, "good");
    }

    void Watch()
    {
        const long kb = RssKb(m_agent->Pid());
        if (kb > m_nPeakRssKb)
            m_nPeakRssKb = kb;
        // A full output pipe would stop the agent.
        m_agent->Drain(20);
    }

    // Reads the agent's output until `part` has come `n` times.
    bool WaitForCount(const std::string& part, size_t n, int timeoutMs)
    {
        const Clock::time_point start = Clock::now();
        while (Count(m_agent->Stdout(), part) < n && MsSince(start) < timeoutMs)
            m_agent->Drain(100);
        return Count(m_agent->Stdout(), part) >= n;
    }

    halsen::AnnouncementListener m_listener;
    std::unique_ptr<AgentProcess> m_agent;
    halsen::Connection m_good;
    long m_nBaseRssKb = 0;
    long m_nPeakRssKb = 0;
};

// A thousand peers each start a packet and then send a byte a second:
// the good server is served throughout, every one of them is dropped once
// its packet has been arriving for too long, and the thousand drops make
// only as many announcements as the limit lets out.
TEST_F(HostilePeersTest, TricklingConnectionsAreDroppedAndStarveNobody)
{
    const int nPeers = 1000;
    const std::string packet = halsen::Encode(Request(halsen::kGet, 1, std::string(200, 'x')));
    std::vector<std::unique_ptr<HostilePeer>> peers;
    for (int i = 0; i < nPeers; ++i)
    {
        peers.emplace_back(new HostilePeer);
        ASSERT_TRUE(peers.back()->Connect("127.0.0.1")) << i;
        ASSERT_TRUE(peers.back()->Send(packet.substr(0, 5)));
    }
    const std::string dropped = "sent one packet for " + std::to_string(CSvrSocket::kPacketSeconds) + " seconds";
    const Clock::time_point start = Clock::now();
    size_t nSent = 5;
    for (int second = 0; Count(m_agent->Stdout(), dropped) < nPeers && second < CSvrSocket::kPacketSeconds + 20;
         ++second)
    {
        for (auto& peer : peers)
            peer->Send(packet.substr(nSent, 1));
        ++nSent;
        ExpectGoodServed(second);
        m_agent->Drain(900);
    }
    ASSERT_LT(nSent, packet.size());
    EXPECT_TRUE(WaitForCount(dropped, nPeers, 10000)) << Count(m_agent->Stdout(), dropped);
    ExpectGoodServed(-1);
    const long long elapsedMs = MsSince(start) + 2000;
    const size_t nAnnounced = m_listener.Collect(2000).size();
    EXPECT_LE(nAnnounced, static_cast<size_t>(CAnnounceLimit::kBurst + CAnnounceLimit::kPerSecond * (elapsedMs / 1000 + 1) +
                                             1));
    EXPECT_GE(nAnnounced, 1u);
}

// Discovery requests as fast as one socket sends them, and from hundreds
// of source ports, get a bounded number of announcements; a finder asking
// afterwards is answered, and so is the good server meanwhile.
TEST_F(HostilePeersTest, DiscoveryFloodIsNotAmplified)
{
    const int nPorts = 300;
    std::vector<int> sockets;
    for (int i = 0; i < nPorts; ++i)
    {
        sockets.push_back(socket(AF_INET, SOCK_DGRAM, 0));
        ASSERT_GE(sockets.back(), 0);
    }
    sockaddr_in agent = {};
    agent.sin_family = AF_INET;
    agent.sin_port = htons(halsen::kDiscoveryPort);
    inet_pton(AF_INET, "127.0.0.1", &agent.sin_addr);
    const std::string request = "TAVRINE_HALSEN#flood";
    auto ask = [&](int fd) {
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&agent), sizeof agent);
    };
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < 20; ++round)
    {
        for (int i = 0; i < 200; ++i)
            ask(sockets[0]);
        for (int fd : sockets)
            ask(fd);
        ExpectGoodServed(round);
    }
    // What the flood earned is what comes until the agent would have paid
    // any owed announcement.
    const std::vector<halsen::Announcement> heard = m_listener.Collect(3000);
    const long long elapsedMs = MsSince(start);
    for (int fd : sockets)
        close(fd);
    EXPECT_GE(heard.size(), 1u);
    EXPECT_LE(heard.size(),
              static_cast<size_t>(CAnnounceLimit::kBurst + CAnnounceLimit::kPerSecond * (elapsedMs / 1000 + 1)))
        << elapsedMs << " ms";
    halsen::DiscoverOptions finder;
    finder.address = "127.0.0.1";
    finder.timeoutMs = 3000;
    std::vector<halsen::Announcement> found;
    std::string error;
    ASSERT_TRUE(halsen::Discover(finder, found, error)) << error;
    EXPECT_EQ(found.size(), 1u);
}

// The refusal of a logon on a fresh connection, and how long it took.
struct Attempt
{
    std::string reply;
    long long ms;
};

Attempt TryLogon(const char* source, const std::string& password)
{
    HostilePeer peer;
    Attempt attempt = {"", 0};
    if (!peer.Connect(source))
        return attempt;
    const unsigned long elsewhere[2] = {0, 0};
    const std::string body =
        halsen::LogonBody(elsewhere, halsen::EncodeCredential(logontest::kAdmin, password, "salt", 7));
    const Clock::time_point start = Clock::now();
    peer.Send(halsen::Encode(Request(halsen::kAccess, 5, body)));
    attempt.reply = peer.ReadUntil("@", 40000);
    attempt.ms = MsSince(start);
    return attempt;
}

// A guesser who takes a new connection for every try meets the delay
// all the same: after the free failures of its address, the refusal on a
// new connection comes only once the pause is over. Another address is
// not held up, and a good logon from the guesser's address ends the pause.
TEST_F(HostilePeersTest, FailedLogonDelayHoldsAcrossConnectionsOfOneAddress)
{
    const char kGuesser[] = "127.0.0.2";
    for (int i = 0; i <= CAddressGuards::kFreeFailures; ++i)
    {
        const Attempt a = TryLogon(kGuesser, "guess");
        EXPECT_NE(a.reply.find("802@"), std::string::npos) << i;
        EXPECT_LT(a.ms, 900) << i;
        ExpectGoodServed(i);
    }
    EXPECT_TRUE(m_agent->WaitForStdout("Requests from 127.0.0.2 wait 2 seconds (6 failed logons from that address)\n"))
        << m_agent->Stdout();
    // A pause of n seconds counted in whole seconds lasts at least n - 1.
    const Attempt held = TryLogon(kGuesser, "guess");
    EXPECT_NE(held.reply.find("802@"), std::string::npos);
    EXPECT_GE(held.ms, 1000);
    EXPECT_TRUE(m_agent->WaitForStdout("Requests from 127.0.0.2 wait 4 seconds (7 failed logons from that address)\n"));
    ExpectGoodServed(100);
    const Attempt right = TryLogon(kGuesser, logontest::kAdminPassword);
    EXPECT_NE(right.reply.find("800@"), std::string::npos);
    EXPECT_GE(right.ms, 3000);
    const Attempt after = TryLogon(kGuesser, "guess");
    EXPECT_NE(after.reply.find("802@"), std::string::npos);
    EXPECT_LT(after.ms, 900);
}

// Peers that never read are sent a notice for every change; each is
// dropped once its unsent notices pass the limit, while the server that
// makes the changes, and reads, is served.
TEST_F(HostilePeersTest, NoticesForPeersThatNeverReadAreBounded)
{
    // Few peers, since the kernel takes about a megabyte of small notices
    // for each before the agent has to keep any.
    const int nPeers = 5;
    std::vector<std::unique_ptr<HostilePeer>> peers;
    for (int i = 0; i < nPeers; ++i)
    {
        peers.emplace_back(new HostilePeer);
        ASSERT_TRUE(peers.back()->Connect("127.0.0.1", 4096)) << i;
    }
    EXPECT_EQ(agenttest::Ask(m_good, halsen::kCd, "Dev").finish, "800@Functional");
    const int nBurst = 500;
    std::string burst;
    for (int i = 0; i < nBurst; ++i)
        burst += halsen::Encode(Request(halsen::kInvoke, i, "Notify@8194"));
    const std::string dropped = "does not read its notices";
    const Clock::time_point start = Clock::now();
    while (Count(m_agent->Stdout(), dropped) < static_cast<size_t>(nPeers) && MsSince(start) < 120000)
    {
        ASSERT_TRUE(m_good.SendRaw(burst));
        for (int finished = 0; finished < nBurst;)
        {
            halsen::Packet p;
            ASSERT_EQ(m_good.Receive(p, kReplyMs), halsen::Connection::kGot) << finished;
            finished += p.kind == halsen::kFinish ? 1 : 0;
        }
        Watch();
    }
    EXPECT_TRUE(WaitForCount(dropped, nPeers, 1000));
    EXPECT_EQ(Count(m_agent->Stdout(), dropped), static_cast<size_t>(nPeers));
    EXPECT_EQ(Count(m_agent->Stdout(), "does not read its replies"), 0u);
    ExpectGoodServed(1);
}
} // namespace
