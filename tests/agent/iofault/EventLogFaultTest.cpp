// The event log of the tests' adapter with the disk failing under it. An
// event is stored when the agent's tick collects it from the adapter, so
// each run starts the agent anew with the event waiting, and makes the
// first tick come at once; no request carries the store. A clear is a
// request.

#include "FaultSweep.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace
{
using namespace iofault;

const char kLog[] = "/var/log/tavrine/Dev/MVP1/MVP1.log";
const char kFirstEvent[] = "512@1700000000@1@Disk Fail@Disk 3 of channel 1 failed";
const char kEvent[] = "513@1700000001@3@Disk In@Disk 4 of channel 1 inserted";
const char kNotStored[] = "Can not store the event in ";

// The log's bytes with its magic word, the time a new log was made, left
// out; empty when there is no log.
std::string LogBytes()
{
    std::string bytes = ReadFile(kLog);
    if (bytes.size() >= 8)
        bytes.replace(4, 4, 4, '\0');
    return bytes;
}

void PutLog(const std::string& bytes)
{
    std::remove((std::string(kLog) + ".new").c_str());
    if (bytes.empty())
    {
        std::remove(kLog);
        return;
    }
    WriteWhole(kLog, bytes);
}

class EventLogFault : public FaultSweep
{
protected:
    std::string Files() const override { return kLog; }
    std::string Named() const override { return kLog; }

    // The log's record is whole in it before its descriptor closes, and the
    // log is never synced: a close that fails then changes nothing that a
    // reader finds.
    const char* Absorbed(const Step& step, const Call& call) const override
    {
        if (step.call == "close" && call.path == kLog)
            return "the record was whole in the log before it closed";
        return FaultSweep::Absorbed(step, call);
    }

    void SetUp() override
    {
        agenttest::UseDevice("Dev", TEST_PLUGIN_PATH);
        FaultSweep::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Store(kFirstEvent);
        m_withOne = ReadFile(kLog);
        ASSERT_FALSE(m_withOne.empty());
    }

    // Starts the agent with `event` waiting in the adapter, makes it tick,
    // and waits until the store has ended, stored or told as lost.
    void Store(const char* event)
    {
        setenv("TESTRIVER_EVENTS", event, 1);
        RestartAgent();
        unsetenv("TESTRIVER_EVENTS");
        m_agent->Signal(SIGALRM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!StoreEnded() && std::chrono::steady_clock::now() < deadline)
            m_agent->Drain(20);
    }

    // The store ends with the log's close after an append, the rename of a
    // new log, or the line that tells the event lost.
    bool StoreEnded() const
    {
        for (const Call& c : ReadTrace())
        {
            if ((c.call == "close" && c.path == kLog) || (c.call == "rename" && IsAmong(c.path, kLog)))
                return true;
        }
        return m_agent->Stdout().find(kNotStored) != std::string::npos;
    }

    Operation MakeStore(const std::string& name, const std::string& before)
    {
        Operation op;
        op.name = name;
        op.restore = [before] { PutLog(before); };
        op.run = [this] {
            Store(kEvent);
            return std::string();
        };
        op.look = [this, name, before] { return Look(name, before); };
        return op;
    }

    Operation MakeClear()
    {
        Operation op;
        op.name = "ClearEvent";
        op.restore = [this] { PutLog(m_withOne); };
        op.run = [] {
            halsen::Connection c;
            if (!agenttest::ConnectToAgent(c) || agenttest::Ask(c, halsen::kCd, "Dev").finish != kDone ||
                agenttest::Ask(c, halsen::kCd, "MVP1").finish != kDone)
                return std::string("MVP1 not reached");
            return agenttest::Ask(c, halsen::kInvoke, "ClearEvent@").finish;
        };
        op.look = [this] { return Look("ClearEvent", m_withOne); };
        return op;
    }

    // The log after an operation is the one its first clean run left.
    State Look(const std::string& name, const std::string& before)
    {
        const std::string now = LogBytes();
        std::string masked = before;
        if (masked.size() >= 8)
            masked.replace(4, 4, 4, '\0');
        if (now == masked)
            return State::kBefore;
        auto known = m_after.emplace(name, now).first;
        return now == known->second ? State::kAfter : State::kNeither;
    }

    std::string m_withOne;
    std::map<std::string, std::string> m_after;
};

TEST_F(EventLogFault, EveryStoreAndClearLeavesTheLogWholeAndTellsItsFailure)
{
    const std::vector<Operation> operations = {
        MakeStore("an event stored in the log", m_withOne),
        MakeStore("the first event, which makes the log", ""),
        MakeClear(),
    };
    for (const Operation& op : operations)
        Sweep(op);
}
} // namespace
