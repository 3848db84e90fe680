#pragma once

// A console user's own connection to one agent: logged on with that
// person's account, so the agent's rights decide every action sent over
// it. The credential is used for the one logon and dropped; a link that is
// lost is not logged on again (that needs the password).

#include "AgentMonitor.h"

#include <functional>
#include <string>

namespace halsend
{
class UserLink : private AgentChannel::Listener
{
public:
    enum State
    {
        kLoggingOn,
        kUp,
        kRefused,
        kLost,
    };
    // Told once, when the logon and the reading of the user's rights are
    // over, whatever the outcome.
    using Settled = std::function<void()>;

    UserLink(const std::string& address, int port, const AgentSettings& settings, const std::string& user);
    ~UserLink() override;
    UserLink(const UserLink&) = delete;
    UserLink& operator=(const UserLink&) = delete;

    // Connects and logs on with the access request's body; `settled`
    // follows.
    void Open(std::string logonBody, Settled settled, Clock::time_point now);
    void Ask(const std::string& path, int command, const std::string& body, AgentMonitor::ResultHandler handler);

    int Fd() const { return m_channel.Fd(); }
    short PollEvents() const { return m_channel.PollEvents(); }
    void OnPoll(short revents, Clock::time_point now) { m_channel.OnPoll(revents, now); }
    void OnTimer(Clock::time_point now) { m_channel.OnTimer(now); }
    Clock::time_point NextDue() const { return m_channel.NextDue(); }

    State GetState() const { return m_state; }
    // The agent's reply to a refused logon, or why the link went.
    const std::string& Problem() const { return m_problem; }
    // The user's rights mask as the agent's Users folder shows it; -1 when
    // it could not be read.
    long Rights() const { return m_rights; }

private:
    void OnConnected() override;
    void OnNotice(const halsen::Packet& notice) override;
    void OnLost(const std::string& reason) override;
    void OnLogon(const std::vector<halsen::Answer>& answers, bool complete);
    void ReadRights();
    void Settle();

    AgentChannel m_channel;
    std::string m_user;
    std::string m_logonBody;
    Settled m_settled;
    State m_state = kLoggingOn;
    std::string m_problem;
    long m_rights = -1;
};
} // namespace halsend
