/*
 * Runs one user's logon over an agent channel, then reads that user's rights, and reports the end
 * through the Settled callback. The link is the channel's listener, so the channel calls back into
 * OnConnected, OnNotice and OnLost. After the logon, Ask queues requests only while the state is
 * kUp.
 */
#include "UserLink.h"

#include "ApiRequest.h"

#include <cstdlib>

namespace halsend
{
UserLink::UserLink(const std::string& address, int port, const AgentSettings& settings, const std::string& user)
    : m_channel(address, port, settings.timeoutMs, settings.keepAliveMs, *this), m_user(user)
{
}

UserLink::~UserLink()
{
    // The body is still held here if the connection never came up.
    WipeSecret(m_logonBody);
    m_channel.Close();
}

void UserLink::Open(std::string logonBody, Settled settled, Clock::time_point now)
{
    m_logonBody = std::move(logonBody);
    m_settled = std::move(settled);
    m_channel.Open(now);
}

void UserLink::OnConnected()
{
    Task logon;
    std::string body;
    // Swapping leaves the member empty, so only the task's own copy holds the credential, and that
    // copy is wiped once the packet is built.
    body.swap(m_logonBody);
    logon.build = [body]() mutable {
        std::vector<halsen::Packet> steps{Request(halsen::kAccess, body)};
        WipeSecret(body);
        return steps;
    };
    logon.done = [this](const std::vector<halsen::Answer>& answers, bool complete) { OnLogon(answers, complete); };
    m_channel.Queue(std::move(logon), true);
}

void UserLink::OnLogon(const std::vector<halsen::Answer>& answers, bool complete)
{
    // An incomplete exchange, no answers, or a last answer with any code but 800 counts as
    // refused; Problem then carries the agent's own text.
    if (!complete || answers.empty() || answers.back().code != 800)
    {
        m_state = kRefused;
        m_problem = answers.empty() ? "no answer to the logon" : answers.back().Problem();
        m_channel.Close();
        return Settle();
    }
    m_state = kUp;
    ReadRights();
}

// The user's own folder lists its rights as "right"; the dir of Users
// makes that folder first.
void UserLink::ReadRights()
{
    Task rights;
    const std::string user = m_user;
    rights.build = [user] {
        return std::vector<halsen::Packet>{Request(halsen::kCd, "\\"), Request(halsen::kCd, "Users"),
                                           Request(halsen::kDir, ""), Request(halsen::kCd, user),
                                           Request(halsen::kDir, "")};
    };
    rights.done = [this](const std::vector<halsen::Answer>& answers, bool complete) {
        if (complete)
        {
            // Only the last answer, the listing of the user's own folder, is read. If the exchange
            // is incomplete the rights stay at -1, and Settle runs either way.
            for (const std::string& line : answers.back().lines)
            {
                const halsen::Entry e = halsen::ParseEntry(line);
                if (e.name == "right")
                    m_rights = strtol(e.value.c_str(), nullptr, 10);
            }
        }
        Settle();
    };
    m_channel.Queue(std::move(rights));
}

void UserLink::Settle()
{
    Settled settled;
    // Swapping out first makes the callback run at most once, even when a loss follows a finished
    // logon.
    settled.swap(m_settled);
    if (settled)
        settled();
}

void UserLink::OnNotice(const halsen::Packet& notice)
{
    if (notice.command == halsen::kNoticeNoUser || notice.command == halsen::kClose)
    {
        m_channel.Close();
        OnLost(notice.command == halsen::kClose ? "the agent closed the connection" : "the agent logged this user off");
    }
}

void UserLink::OnLost(const std::string& reason)
{
    // A link lost during logon counts as refused and one lost after it as lost; a refused or lost
    // link keeps its state.
    if (m_state == kLoggingOn)
        m_state = kRefused;
    else if (m_state == kUp)
        m_state = kLost;
    m_problem = reason;
    WipeSecret(m_logonBody);
    Settle();
}

void UserLink::Ask(const std::string& path, int command, const std::string& body,
                   AgentMonitor::ResultHandler handler)
{
    if (m_state != kUp)
    {
        AgentMonitor::Result r;
        r.problem = "your logon on this agent has ended; log on again";
        return handler(r);
    }
    m_channel.Queue(AgentMonitor::AskTask(path, command, body, std::move(handler)));
}
} // namespace halsend
