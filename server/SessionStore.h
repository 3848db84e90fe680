#pragma once

// The console's logons. A session is a random token in an HttpOnly cookie,
// a second random token the page must send with every change (a page of
// another site cannot read it), the user's name and rights, and that
// user's own connections to the agents that were up at the logon. A
// session idle for longer than the time-out, or logged off, is forgotten
// and its connections closed. No password is kept: it went into the
// logon requests and nowhere else.

#include "UserLink.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct pollfd;

namespace halsend
{
struct ConsoleSession
{
    std::string user;
    std::string csrf;
    Clock::time_point lastUsed;
    // By the agent's name at the logon.
    std::map<std::string, std::unique_ptr<UserLink>> links;
};

class SessionStore
{
public:
    static constexpr size_t kMaxSessions = 256;

    explicit SessionStore(int idleSeconds) : m_idle(std::chrono::seconds(idleSeconds)) {}

    // A new session's token; empty when there are too many.
    std::string Create(const std::string& user, Clock::time_point now);
    // The live session of a token, its idle time restarted; null when
    // there is none or it has timed out.
    ConsoleSession* Find(const std::string& token, Clock::time_point now);
    // Whether the token's session lives, without counting as use: an open
    // push channel does not keep a session from timing out.
    bool Alive(const std::string& token, Clock::time_point now) const;
    void Remove(const std::string& token);
    size_t Size() const { return m_sessions.size(); }

    // The event loop's part: the links' descriptors, their timers and the
    // idle time-out.
    void Collect(std::vector<pollfd>& fds, std::vector<UserLink*>& owners) const;
    void RunTimers(Clock::time_point now);
    Clock::time_point NextDue(Clock::time_point now) const;

private:
    std::chrono::seconds m_idle;
    std::map<std::string, std::unique_ptr<ConsoleSession>> m_sessions;
};

// 32 random bytes in hex.
std::string RandomToken();
} // namespace halsend
