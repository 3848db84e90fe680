/*
 * Follows one agent through connecting, logging on, walking its folder tree and staying up, by
 * queuing tasks on an AgentChannel whose answers come back to OnLogon, OnVisited, OnEvents or a
 * caller's handler. The channel also reports connection, notices and loss back here, because the
 * monitor is its listener. During the walk a counter of outstanding visits decides when the tree
 * is complete. After that, notices and a timed poll keep the tree and the event counts current.
 * OnTimer and NextDue pace reconnects and polls, and listeners are told of changes through a
 * single change handler.
 */
#include "AgentMonitor.h"

#include "Log.h"
#include "RaidStates.h"

#include <cstdlib>

namespace halsend
{
namespace
{
// A tree is a few levels deep; far deeper is a fault of the peer.
const size_t kMaxDepth = 16;
// Notices counted within one second before a line is logged.
const int kFloodNotices = 1000;
// Notice commands from the agent, told apart in OnNotice.
const int kNoticeNoUser = 8192;
const int kNoticeRemoved = 8193;
const int kNoticeChanged = 8194;
const int kNoticeEvent = 8195;

// The folder path is the body up to its first '@', or the whole body when there is none:
// "\\A\\B@x" gives "\\A\\B".
std::string NoticePath(const halsen::Packet& notice) { return notice.body.substr(0, notice.body.find('@')); }
} // namespace

const char* StateName(AgentMonitor::State state)
{
    // Indexed by the State value, so the names must stay in the enum's order.
    static const char* const kNames[] = {"down", "connecting", "logging on", "walking", "up"};
    return kNames[state];
}

AgentMonitor::AgentMonitor(std::string name, std::string address, int port, const AgentSettings& settings)
    : m_name(std::move(name)), m_settings(settings),
      m_channel(std::move(address), port, settings.timeoutMs, settings.keepAliveMs, *this)
{
}

void AgentMonitor::Say(const std::string& text) const
{
    LogLine("agent " + m_name + " (" + Address() + ":" + std::to_string(Port()) + "): " + text);
}

void AgentMonitor::Tell(const char* kind, const std::string& path) const
{
    if (m_onChange)
        m_onChange(kind, path);
}

void AgentMonitor::Start(Clock::time_point now)
{
    m_state = kConnecting;
    // The tree and progress start over, but cursors, counts and event folders are kept across
    // reconnects.
    m_tree.Clear();
    m_progress.Clear();
    m_treeFull = false;
    m_channel.Open(now);
}

void AgentMonitor::OnConnected()
{
    m_state = kLoggingOn;
    LogOn();
}

void AgentMonitor::LogOn()
{
    Task logon;
    // The request is built only when the channel runs the task, from the settings as they are
    // then.
    logon.build = [this] {
        return std::vector<halsen::Packet>{
            Request(halsen::kAccess, halsen::LogonBody(nullptr, halsen::EncodeCredential(m_settings.user,
                                                                                          m_settings.password)))};
    };
    logon.done = [this](const std::vector<halsen::Answer>& answers, bool complete) { OnLogon(answers, complete); };
    m_channel.Queue(std::move(logon), true);
}

void AgentMonitor::OnLogon(const std::vector<halsen::Answer>& answers, bool complete)
{
    const Clock::time_point now = Clock::now();
    if (!complete)
    {
        const std::string why = answers.empty() ? "no answer" : answers.back().Problem();
        // A refused logon waits the longest pause before trying again.
        m_backoffMs = m_settings.reconnectMaxMs;
        return Drop("the agent refused the logon of " + m_settings.user + ": " + why, now);
    }
    m_state = kWalking;
    m_walking = 0;
    // The walk starts at the root with no visits outstanding.
    Visit("\\", false);
}

void AgentMonitor::Visit(const std::string& path, bool refresh)
{
    Task visit;
    visit.key = (refresh ? "refresh " : "list ") + path;
    // Captured by value, because the lambda runs after Visit has returned.
    visit.build = [path, refresh] {
        std::vector<halsen::Packet> steps = GoTo(path);
        if (refresh)
            steps.push_back(Request(halsen::kRefresh, ""));
        steps.push_back(Request(halsen::kDir, ""));
        return steps;
    };
    visit.done = [this, path](const std::vector<halsen::Answer>& answers, bool complete) {
        OnVisited(path, answers, complete);
    };
    const bool walking = m_state == kWalking;
    // The counter is raised before queuing; when Queue declines the task it is lowered again, so
    // the walk can still end.
    if (walking)
        ++m_walking;
    if (!m_channel.Queue(std::move(visit)) && walking)
        --m_walking;
}

void AgentMonitor::OnVisited(const std::string& path, const std::vector<halsen::Answer>& answers, bool complete)
{
    // The agent answered but the steps failed, so the folder is taken to be gone; an answer
    // missing because the connection was lost changes nothing.
    if (!complete && !answers.empty() && answers.back().status == halsen::Connection::kGot)
    {
        // The folder went away between the notice and the visit.
        m_tree.Erase(path);
        m_progress.Forget(path);
    }
    else if (complete && answers.back().Ok())
    {
        // Set fails when the cache is full; the message is logged once for each connection, since
        // Start clears the flag.
        if (!m_tree.Set(path, answers.back().lines) && !m_treeFull)
        {
            m_treeFull = true;
            Say("the tree has more than " + std::to_string(TreeCache::kMaxFolders) + " folders; the rest is left out");
        }
        ListChildren(path);
        Observe(path);
        // Listeners hear of folders only once the walk is done, not once per folder during it.
        if (m_state == kUp)
            Tell("tree", path);
    }
    // Called for every visit, whatever its outcome, so each increment in Visit is matched. For
    // example, root raises the counter to 1; its two children raise it to 3 before WalkStep takes
    // it to 2, and the two child visits then bring it to 0.
    WalkStep();
}

void AgentMonitor::ListChildren(const std::string& path)
{
    const TreeCache::Folder* folder = m_tree.Find(path);
    if (!folder)
        return;
    std::set<std::string> listed;
    for (const halsen::Entry& e : *folder)
    {
        if (!e.IsObject())
            continue;
        const std::string child = ChildPath(path, e.name);
        listed.insert(child);
        // Only unknown object entries are visited, and none deeper than kMaxDepth names.
        if (!m_tree.Has(child) && PathNames(child).size() <= kMaxDepth)
            Visit(child, false);
    }
    for (const std::string& below : m_tree.Below(path))
    {
        // Only direct children that the fresh listing no longer names are erased from the cache.
        if (ParentPath(below) == path && below != path && !listed.count(below))
            m_tree.Erase(below);
    }
}

void AgentMonitor::Observe(const std::string& path)
{
    // A folder becomes an event folder the first time it shows a non-"0" HasEvent; while the walk
    // runs, WalkStep reads it instead.
    if (m_tree.Value(path, "HasEvent", "0") != "0" && m_eventFolders.insert(path).second && m_state == kUp)
        ReadEvents(path);
    if (m_tree.Type(path) != kTypeArray)
        return;
    const long status = StatusWord(m_tree.Value(path, "Status", "0"));
    // A missing percent is passed on as -1.
    m_progress.Observe(path, ArrayActivityOf(status), strtol(m_tree.Value(path, "percent", "-1").c_str(), nullptr, 10),
                       Clock::now());
}

void AgentMonitor::WalkStep()
{
    // The counter drops only while walking; the short-circuit leaves it alone in other states.
    if (m_state != kWalking || --m_walking > 0)
        return;
    m_state = kUp;
    // A completed walk resets the pause to its shortest.
    m_backoffMs = 1000;
    m_problem.clear();
    Say("up, " + std::to_string(m_tree.Size()) + " folders");
    Tell("agent", "\\");
    for (const std::string& folder : m_eventFolders)
        ReadEvents(folder);
    m_nextEventPoll = Clock::now() + std::chrono::milliseconds(m_settings.eventPollMs);
}

void AgentMonitor::ReadEvents(const std::string& folder)
{
    Task read;
    read.key = "events " + folder;
    read.build = [this, folder] {
        std::vector<halsen::Packet> steps = GoTo(folder);
        // The cursor's arguments are read when the task is sent, so the request uses the position
        // left by earlier reads; the map entry is created on first use.
        steps.push_back(Request(halsen::kInvoke, "ReadEvent@" + m_cursors[folder].Arguments(kEventBatch)));
        return steps;
    };
    read.done = [this, folder](const std::vector<halsen::Answer>& answers, bool complete) {
        OnEvents(folder, answers, complete);
    };
    m_channel.Queue(std::move(read));
}

void AgentMonitor::OnEvents(const std::string& folder, const std::vector<halsen::Answer>& answers, bool complete)
{
    if (!complete)
    {
        // A failed answer from the agent removes the folder from the event folders; a lost
        // connection does not.
        if (!answers.empty() && answers.back().status == halsen::Connection::kGot)
            m_eventFolders.erase(folder);
        return;
    }
    std::vector<halsen::EventFields> fresh;
    const EventCursor::Outcome outcome = m_cursors[folder].Take(answers.back().lines, fresh);
    for (const halsen::EventFields& r : fresh)
        Count(folder, r);
    if (outcome == EventCursor::kRestart)
        Say("the event log of " + folder + " was made anew; reading it from its start");
    // A full batch means more may be waiting: 450 new records are read as 200, 200, then 50, and
    // the reading stops there.
    if (outcome == EventCursor::kRestart || fresh.size() >= static_cast<size_t>(kEventBatch))
        ReadEvents(folder);
}

void AgentMonitor::Count(const std::string& folder, const halsen::EventFields& record)
{
    // Counted by the pair of id and severity.
    ++m_eventCounts[{record.id, record.severity}];
    if (record.id == 0 && record.title == "Email Error")
        ++m_mailFailures;
    m_recent.push_back({folder, record});
    // Only the newest kRecentEvents are kept, the oldest dropped first.
    if (m_recent.size() > kRecentEvents)
        m_recent.pop_front();
    Tell("event", folder);
}

void AgentMonitor::OnNotice(const halsen::Packet& notice)
{
    const Clock::time_point now = Clock::now();
    // The window restarts once a second has passed since it began.
    if (now - m_floodWindow >= std::chrono::seconds(1))
    {
        m_floodWindow = now;
        m_noticesInWindow = 0;
    }
    // The line is logged once per window, exactly at the threshold.
    if (++m_noticesInWindow == kFloodNotices)
        Say("more than " + std::to_string(kFloodNotices) + " notices in a second; each changed folder is read once");
    const std::string path = NoticePath(notice);
    switch (notice.command)
    {
    case kNoticeChanged:
        // A change is followed only for a known folder or a folder under a known one, and the
        // folder is refreshed before it is listed.
        if (m_tree.Has(path) || m_tree.Has(ParentPath(path)))
            Visit(path, true);
        break;
    case kNoticeRemoved:
        m_tree.Erase(path);
        m_progress.Forget(path);
        Tell("tree", path);
        break;
    case kNoticeEvent:
        if (m_eventFolders.count(path) && m_state == kUp)
            ReadEvents(path);
        break;
    case kNoticeNoUser:
        // Asked to log on again, the monitor retries after the shortest pause.
        m_backoffMs = 1000;
        Drop("the agent asks for a logon again", now);
        break;
    case halsen::kClose:
        Drop("the agent closes the connection", now);
        break;
    default:
        break;
    }
}

void AgentMonitor::OnLost(const std::string& reason)
{
    // Further losses while already down are ignored, so they are not counted or logged twice.
    if (m_state == kDown)
        return;
    const Clock::time_point now = Clock::now();
    m_problem = reason;
    Say(reason + "; down, trying again in " + std::to_string(m_backoffMs / 1000) + " s");
    m_state = kDown;
    Tell("agent", "\\");
    m_retryAt = now + std::chrono::milliseconds(m_backoffMs);
    // The pause doubles up to the limit: 1000, 2000, 4000 ms and so on, up to reconnectMaxMs.
    m_backoffMs = std::min(m_backoffMs * 2, m_settings.reconnectMaxMs);
    ++m_reconnects;
}

void AgentMonitor::Drop(const std::string& reason, Clock::time_point)
{
    // The channel is closed first; OnLost then records the reason and schedules the retry.
    m_channel.Close();
    OnLost(reason);
}

void AgentMonitor::PollEventLogs(Clock::time_point now)
{
    if (m_state != kUp || now < m_nextEventPoll)
        return;
    // The next poll is timed from now, not from the missed deadline.
    m_nextEventPoll = now + std::chrono::milliseconds(m_settings.eventPollMs);
    for (const std::string& folder : m_eventFolders)
        ReadEvents(folder);
}

void AgentMonitor::OnTimer(Clock::time_point now)
{
    // While down, only the retry time matters; the channel is not run.
    if (m_state == kDown)
    {
        if (now >= m_retryAt)
            Start(now);
        return;
    }
    m_channel.OnTimer(now);
    PollEventLogs(now);
}

Clock::time_point AgentMonitor::NextDue() const
{
    if (m_state == kDown)
        return m_retryAt;
    Clock::time_point due = m_channel.NextDue();
    // The event poll counts only once the monitor is up.
    if (m_state == kUp)
        due = std::min(due, m_nextEventPoll);
    return due;
}

void AgentMonitor::Ask(const std::string& path, int command, const std::string& body, ResultHandler handler)
{
    m_channel.Queue(AskTask(path, command, body, std::move(handler)));
}

Task AgentMonitor::AskTask(const std::string& path, int command, const std::string& body, ResultHandler handler)
{
    Task ask;
    ask.external = true;
    ask.build = [path, command, body] {
        std::vector<halsen::Packet> steps = GoTo(path);
        steps.push_back(Request(command, body));
        return steps;
    };
    ask.done = [handler](const std::vector<halsen::Answer>& answers, bool complete) {
        Result r;
        // With no answer from the agent, code stays -1.
        if (answers.empty() || answers.back().status != halsen::Connection::kGot)
            r.problem = "the agent went away before it answered";
        else if (!complete)
        {
            r.code = 803;
            r.problem = "no folder at that path";
        }
        else
        {
            const halsen::Answer& a = answers.back();
            r.code = a.code;
            // With no '@' in the reply, find gives npos, npos + 1 wraps to 0, and the whole text
            // is kept.
            r.text = a.finish.substr(a.finish.find('@') + 1);
            r.lines = a.lines;
        }
        handler(r);
    };
    return ask;
}

size_t AgentMonitor::Bytes() const
{
    // A rough total: strings in the recent events are counted by size, while cursors and counts
    // get fixed allowances per entry.
    size_t n = sizeof *this + m_tree.Bytes();
    for (const SeenEvent& e : m_recent)
        n += sizeof e + e.folder.size() + e.record.title.size() + e.record.detail.size();
    return n + m_cursors.size() * 96 + m_eventCounts.size() * 64;
}
} // namespace halsend
