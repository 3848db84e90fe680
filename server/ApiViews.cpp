/*
 * Builds the JSON the API answers with. AgentSummary and TreeView read an agent's cached tree,
 * recent events and progress. EventsView parses the raw lines of a ReadEvent answer. EventView
 * gives one event's fields to both the summary and the event list, and ErrorView shapes refusals.
 */
#include "ApiViews.h"

#include "RaidStates.h"

namespace halsend
{
namespace
{
nlohmann::json EntryView(const halsen::Entry& e)
{
    return {{"name", e.name}, {"attribute", e.attribute}, {"value", e.value}};
}

// Adds one to the functional, critical or offline count that ArrayState picks from the array's
// Status word, read as 0 when absent. An array whose activity is not idle is also listed with its
// last path name, the activity's name and its percent value.
void CountArray(const TreeCache& tree, const std::string& path, nlohmann::json& summary)
{
    static const char* const kStates[] = {"functional", "critical", "offline"};
    const long status = StatusWord(tree.Value(path, "Status", "0"));
    summary["arrays"][kStates[ArrayState(status)]] = summary["arrays"][kStates[ArrayState(status)]].get<int>() + 1;
    const int activity = ArrayActivityOf(status);
    if (activity != kIdle)
        summary["activities"].push_back({{"array", LastName(path)},
                                         {"activity", ActivityName(activity)},
                                         {"percent", atol(tree.Value(path, "percent", "0").c_str())}});
}
} // namespace

nlohmann::json ErrorView(const std::string& text, int code)
{
    nlohmann::json e = {{"error", text}};
    // A negative code, which is the default, leaves "code" out.
    if (code >= 0)
        e["code"] = code;
    return e;
}

nlohmann::json EventView(const EventRecord& r)
{
    return {{"id", r.id},         {"time", r.time},   {"severity", r.severity}, {"severityText", SeverityText(r.severity)},
            {"title", r.title}, {"detail", r.detail}};
}

nlohmann::json AgentSummary(const AgentMonitor& agent)
{
    // Every count starts at zero, so the keys are present even for an empty tree.
    nlohmann::json s = {{"host", agent.Name()},
                        {"address", agent.Address()},
                        {"port", agent.Port()},
                        {"state", StateName(agent.GetState())},
                        {"up", agent.Up()},
                        {"problem", agent.LastProblem()},
                        {"folders", agent.Tree().Size()},
                        {"arrays", {{"functional", 0}, {"critical", 0}, {"offline", 0}}},
                        {"failedDisks", 0},
                        {"activities", nlohmann::json::array()},
                        {"recentEvents", nlohmann::json::array()}};
    const TreeCache& tree = agent.Tree();
    for (const auto& folder : tree.Folders())
    {
        const int type = tree.Type(folder.first);
        if (type == kTypeArray)
            CountArray(tree, folder.first, s);
        else if (type == kTypeDisk && tree.Type(ParentPath(folder.first)) == kTypeChannel &&
                 DiskState(StatusWord(tree.Value(folder.first, "Status", "0"))) == 2)
            s["failedDisks"] = s["failedDisks"].get<int>() + 1;
    }
    const auto& recent = agent.RecentEvents();
    // Only the last five recent events go in, in their stored order: with eight, i starts at 3;
    // with three, all go in.
    for (size_t i = recent.size() > 5 ? recent.size() - 5 : 0; i < recent.size(); ++i)
    {
        nlohmann::json e = EventView(recent[i].record);
        e["folder"] = recent[i].folder;
        s["recentEvents"].push_back(e);
    }
    return s;
}

// Returns JSON null for a path the cache lacks, which Tree answers with 404. Each folder Below
// returns is listed with its type and entries. Arrays also get etaSeconds when the progress
// tracker can estimate one at this moment.
nlohmann::json TreeView(const AgentMonitor& agent, const std::string& path)
{
    const TreeCache& tree = agent.Tree();
    if (!tree.Has(path))
        return nullptr;
    nlohmann::json folders = nlohmann::json::array();
    for (const std::string& p : tree.Below(path))
    {
        nlohmann::json entries = nlohmann::json::array();
        for (const halsen::Entry& e : *tree.Find(p))
            entries.push_back(EntryView(e));
        nlohmann::json folder = {{"path", p}, {"type", tree.Type(p)}, {"entries", entries}};
        double eta = 0;
        if (tree.Type(p) == kTypeArray && agent.Progress().Eta(p, Clock::now(), eta))
            folder["etaSeconds"] = eta;
        folders.push_back(folder);
    }
    return {{"host", agent.Name()}, {"up", agent.Up()}, {"path", path}, {"folders", folders}};
}

// Lines that ParseEventText rejects are left out. next is null when the answer had no cursor or
// its position is 0. Otherwise it is "position:magic", the form ParseCursor reads back; "log"
// tells whether a cursor came.
nlohmann::json EventsView(const std::vector<std::string>& lines)
{
    const ReadEventLines answer = SplitReadEvent(lines);
    nlohmann::json events = nlohmann::json::array();
    for (const std::string& text : answer.events)
    {
        EventRecord r;
        if (ParseEventText(text, r))
            events.push_back(EventView(r));
    }
    nlohmann::json next = nullptr;
    if (answer.cursor && answer.position != 0)
        next = std::to_string(answer.position) + ":" + std::to_string(answer.magic);
    return {{"events", events}, {"next", next}, {"log", answer.cursor}};
}
} // namespace halsend
