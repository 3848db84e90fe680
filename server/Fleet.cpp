/*
 * Owns every AgentMonitor and the console sessions, and drives them all from one poll loop in Run.
 * Agents come from the config and from announcements received on the discovery socket. Each is
 * keyed by "address:port", so an announcement of a known one only renames it. Other threads change
 * state under m_lock and call Wake. The eventfd wakes poll so that the next pass rebuilds the
 * descriptor list and the timeout.
 */
#include "Fleet.h"

#include "Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace halsend
{
namespace
{
std::string Key(const std::string& address, int port) { return address + ":" + std::to_string(port); }
} // namespace

Fleet::Fleet(const Config& config) : m_config(config), m_sessions(config.sessionIdleSeconds)
{
    // Config seconds become the milliseconds the monitors and links work in.
    m_settings.user = config.user;
    m_settings.password = config.password;
    m_settings.timeoutMs = config.requestTimeoutSeconds * 1000;
    m_settings.keepAliveMs = config.keepAliveSeconds * 1000;
    m_settings.reconnectMaxMs = config.reconnectMaxSeconds * 1000;
    m_settings.eventPollMs = config.eventPollSeconds * 1000;
}

Fleet::~Fleet()
{
    m_stream.Close();
    m_agents.clear();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

bool Fleet::Open(std::string& error)
{
    // Non-blocking, so DrainWake stops reading once the counter has been emptied.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
    {
        error = "cannot make the wake-up descriptor";
        return false;
    }
    if (!m_discovery.Open(m_config.listenAddress, m_config.announcePort, error))
        return false;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> hold(m_lock);
    // Until it announces its host name, a listed agent goes by its
    // address, with the port when that is not the usual one.
    for (const StaticAgent& a : m_config.agents)
        Add(a.port == m_config.agentPort ? a.address : Key(a.address, a.port), a.address, a.port, now);
    m_nextDiscovery = now;
    return true;
}

void Fleet::Add(const std::string& name, const std::string& address, int port, Clock::time_point now)
{
    const std::string key = Key(address, port);
    auto it = m_agents.find(key);
    if (it != m_agents.end())
    {
        if (it->second->Name() != name)
            it->second->Rename(name);
        return;
    }
    // The note is logged only the first time the cap is reached; m_full is never cleared here.
    if (m_agents.size() >= kMaxAgents)
    {
        if (!m_full)
            LogLine("more than " + std::to_string(kMaxAgents) + " agents announce themselves; " + address +
                    " and the ones after it are left out");
        m_full = true;
        return;
    }
    auto agent = std::make_unique<AgentMonitor>(name, address, port, m_settings);
    LogLine("agent " + name + " (" + key + ") added");
    AgentMonitor* watched = agent.get();
    // Each change an agent reports is pushed to open console streams with the agent's current
    // name, which follows later renames.
    agent->OnChange([this, watched](const char* kind, const std::string& path) {
        m_stream.Publish(kind, nlohmann::json({{"agent", watched->Name()}, {"path", path}}).dump());
    });
    agent->Start(now);
    m_agents.emplace(key, std::move(agent));
}

AgentMonitor* Fleet::Find(const std::string& host)
{
    for (auto& a : m_agents)
    {
        // A host may be given as the announced name, the bare address or the "address:port" key.
        if (a.second->Name() == host || a.second->Address() == host || a.first == host)
            return a.second.get();
    }
    return nullptr;
}

void Fleet::Wake()
{
    const uint64_t one = 1;
    // Adds one to the eventfd counter, which makes m_wakeFd readable for the poll in Run.
    if (write(m_wakeFd, &one, sizeof one) < 0)
        return;
}

void Fleet::DrainWake()
{
    uint64_t n;
    while (read(m_wakeFd, &n, sizeof n) > 0)
    {
    }
}

void Fleet::Discover(Clock::time_point now)
{
    if (now < m_nextDiscovery)
        return;
    m_nextDiscovery = now + std::chrono::seconds(m_config.discoveryIntervalSeconds);
    m_discovery.Broadcast(m_config.networks, m_config.discoveryPort);
}

void Fleet::TakeAnnouncements(Clock::time_point now)
{
    for (const halsen::Announcement& a : m_discovery.Receive())
        Add(a.host, a.address, m_config.agentPort, now);
}

void Fleet::RunTimers(Clock::time_point now)
{
    for (auto& a : m_agents)
    {
        if (now >= a.second->NextDue())
            a.second->OnTimer(now);
    }
    m_sessions.RunTimers(now);
    if (!m_config.networks.empty())
        Discover(now);
}

int Fleet::WaitMs(Clock::time_point now) const
{
    // The loop wakes at least every 5 s, and sooner for the earliest discovery, agent or session
    // due time.
    Clock::time_point due = now + std::chrono::seconds(5);
    if (!m_config.networks.empty())
        due = std::min(due, m_nextDiscovery);
    for (const auto& a : m_agents)
        due = std::min(due, a.second->NextDue());
    due = std::min(due, m_sessions.NextDue(now));
    const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    // One is added because the cast truncates: something due in 2.4 ms gives 2 and then 3, so poll
    // does not return just before the due time.
    return ms <= 0 ? 0 : static_cast<int>(ms) + 1;
}

void Fleet::Run(int stopFd)
{
    std::vector<pollfd> fds;
    std::vector<AgentMonitor*> owners;
    std::vector<UserLink*> links;
    for (;;)
    {
        int waitMs;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // The layout is fixed: stop descriptor, wake descriptor and discovery socket first,
            // then agents, then session links. owners gets nullptr for the first three so its
            // indexes line up with fds.
            fds.assign({{stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {m_discovery.Fd(), POLLIN, 0}});
            owners.assign(3, nullptr);
            for (auto& a : m_agents)
            {
                if (a.second->Fd() < 0)
                    continue;
                fds.push_back({a.second->Fd(), a.second->PollEvents(), 0});
                owners.push_back(a.second.get());
            }
            links.clear();
            m_sessions.Collect(fds, links);
            // The lock is released during poll so that HTTP threads can change sessions and agents
            // meanwhile.
            waitMs = WaitMs(Clock::now());
        }
        if (poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR)
            return LogLine("the loop cannot wait any longer");
        if (fds[0].revents)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        const Clock::time_point now = Clock::now();
        if (fds[1].revents)
            DrainWake();
        if (fds[2].revents)
            TakeAnnouncements(now);
        Dispatch(fds, owners, links, now);
        RunTimers(now);
    }
}

// A descriptor is handed on only while its owner still holds it: work of
// an earlier one may have closed it, and a logoff may have ended a link.
void Fleet::Dispatch(const std::vector<pollfd>& fds, const std::vector<AgentMonitor*>& agents,
                     const std::vector<UserLink*>& links, Clock::time_point now)
{
    // agents holds the three nullptr slots, so the loop starts at 3 and link entries in fds begin
    // at agents.size().
    for (size_t i = 3; i < agents.size(); ++i)
    {
        if (fds[i].revents && agents[i]->Fd() == fds[i].fd)
            agents[i]->OnPoll(fds[i].revents, now);
    }
    std::vector<pollfd> ready;
    std::vector<UserLink*> live;
    // The live links are collected again so that a link whose session ended during this pass is
    // not touched.
    m_sessions.Collect(ready, live);
    for (size_t i = 0; i < links.size(); ++i)
    {
        const pollfd& p = fds[agents.size() + i];
        if (p.revents && std::find(live.begin(), live.end(), links[i]) != live.end() && links[i]->Fd() == p.fd)
            links[i]->OnPoll(p.revents, now);
    }
}
} // namespace halsend
