/*
 * Keeps console sessions keyed by a random token. Find restarts a session's idle clock and Alive
 * only reads it. The event loop calls Collect for the links' descriptors, RunTimers to expire idle
 * sessions and fire due link timers, and NextDue to learn when to come back.
 */
#include "SessionStore.h"

#include <poll.h>
#include <sys/random.h>

namespace halsend
{
std::string RandomToken()
{
    unsigned char bytes[32];
    size_t got = 0;
    // getrandom may fill fewer bytes than asked or fail, so the loop asks again until all 32 are
    // set, giving 64 hex characters.
    while (got < sizeof bytes)
    {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes)
    {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return token;
}

std::string SessionStore::Create(const std::string& user, Clock::time_point now)
{
    // Expiring idle sessions first frees their places before the kMaxSessions check.
    RunTimers(now);
    if (m_sessions.size() >= kMaxSessions)
        return "";
    auto session = std::make_unique<ConsoleSession>();
    session->user = user;
    session->csrf = RandomToken();
    session->lastUsed = now;
    const std::string token = RandomToken();
    m_sessions[token] = std::move(session);
    return token;
}

ConsoleSession* SessionStore::Find(const std::string& token, Clock::time_point now)
{
    auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return nullptr;
    // A timed-out session is erased on lookup too, not only by RunTimers.
    if (now - it->second->lastUsed > m_idle)
    {
        m_sessions.erase(it);
        return nullptr;
    }
    it->second->lastUsed = now;
    return it->second.get();
}

bool SessionStore::Alive(const std::string& token, Clock::time_point now) const
{
    auto it = m_sessions.find(token);
    return it != m_sessions.end() && now - it->second->lastUsed <= m_idle;
}

void SessionStore::Remove(const std::string& token) { m_sessions.erase(token); }

void SessionStore::Collect(std::vector<pollfd>& fds, std::vector<UserLink*>& owners) const
{
    for (const auto& s : m_sessions)
    {
        for (const auto& l : s.second->links)
        {
            if (l.second->Fd() < 0)
                continue;
            // A descriptor's index in fds is its link's index in owners; links with no descriptor
            // are skipped.
            fds.push_back({l.second->Fd(), l.second->PollEvents(), 0});
            owners.push_back(l.second.get());
        }
    }
}

void SessionStore::RunTimers(Clock::time_point now)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
    {
        if (now - it->second->lastUsed > m_idle)
        {
            // Erasing a session destroys its links, and each link's destructor closes its
            // connection.
            it = m_sessions.erase(it);
            continue;
        }
        for (auto& l : it->second->links)
        {
            if (l.second->Fd() >= 0 && now >= l.second->NextDue())
                l.second->OnTimer(now);
        }
        ++it;
    }
}

Clock::time_point SessionStore::NextDue(Clock::time_point now) const
{
    Clock::time_point due = now + std::chrono::seconds(5);
    for (const auto& s : m_sessions)
    {
        // This is one second past the limit because expiry needs strictly more than m_idle: with
        // idle 600 s and last use at t, the session still lives at t+600 s and has surely expired
        // by t+601 s.
        due = std::min(due, s.second->lastUsed + m_idle + std::chrono::seconds(1));
        for (const auto& l : s.second->links)
        {
            if (l.second->Fd() >= 0)
                due = std::min(due, l.second->NextDue());
        }
    }
    return due;
}
} // namespace halsend
