#pragma once

// One operation that writes a family of files, failed at each of its calls
// on them in turn. A clean run first tells which calls it makes; then, from
// the same known state each time, every call is made to fail (no room, an
// I/O error, or for writes a short write), and after each failure:
//   - the files read back as before the operation or as after it, never
//     half-changed; as after it only when the failed call came after the
//     rename that put the change in place;
//   - a request that carried the operation is answered with an error;
//   - the agent said so in one line naming the file and the error;
//   - the agent still answers, and a clean run of the operation succeeds.
// A family may name faults that its writer rightly gets over (a short
// write whose rest the next call writes); those leave the operation done,
// answered as done and without a line.

#include "AgentConnection.h"
#include "FaultedAgent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace iofault
{
const char kDone[] = "800@Functional";
const char kFailed[] = "801@Error";

// The kinds of call that write, in the library's words. The opens and
// closes of what is only read are left alone: nothing written is lost
// there, and a failed read is no failed write.
const char* const kWriteKinds[] = {"open", "write", "fwrite", "flush", "fsync", "rename", "close", "unlink"};

struct Step
{
    std::string call;
    int nth;
    std::string result;
};

inline std::string Describe(const Step& step)
{
    return step.call + " " + std::to_string(step.nth) + " " + step.result;
}

// The library's rule: a call on a file whose name starts with `files`, or
// on the directory that holds them.
inline bool IsAmong(const std::string& path, const std::string& files)
{
    const std::string dir = files.substr(0, files.rfind('/'));
    const size_t space = path.find(' ');
    const std::string to = space == std::string::npos ? std::string() : path.substr(space + 1);
    return path.compare(0, files.size(), files) == 0 || to.compare(0, files.size(), files) == 0 || path == dir;
}

inline std::vector<Call> OnFiles(const std::vector<Call>& calls, const std::string& files)
{
    std::vector<Call> among;
    for (const Call& c : calls)
    {
        if (IsAmong(c.path, files))
            among.push_back(c);
    }
    return among;
}

inline int CountOf(const std::vector<Call>& calls, const std::string& kind)
{
    int n = 0;
    for (const Call& c : calls)
        n += c.call == kind;
    return n;
}

// The steps of a clean run's calls: every call of each kind, or with
// `every` false only the first and the last of each.
inline std::vector<Step> StepsOf(const std::vector<Call>& calls, bool every)
{
    std::vector<Step> steps;
    for (const char* kind : kWriteKinds)
    {
        const int count = CountOf(calls, kind);
        std::set<int> nths;
        for (int nth = 1; nth <= count; ++nth)
        {
            if (every || nth == 1 || nth == count)
                nths.insert(nth);
        }
        for (int nth : nths)
        {
            steps.push_back({kind, nth, "ENOSPC"});
            steps.push_back({kind, nth, "EIO"});
            if (std::string(kind) == "write" || std::string(kind) == "fwrite")
                steps.push_back({kind, nth, "short"});
        }
    }
    return steps;
}

// Where in the clean run's calls the step's call is.
inline size_t IndexOf(const std::vector<Call>& calls, const Step& step)
{
    int seen = 0;
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (calls[i].call == step.call && ++seen == step.nth)
            return i;
    }
    return calls.size();
}

// Whether the call at `index` comes after the last rename of the clean
// run, when the change is already in place.
inline bool AfterRename(const std::vector<Call>& calls, size_t index)
{
    size_t last = calls.size();
    for (size_t i = 0; i < calls.size(); ++i)
    {
        if (calls[i].call == "rename")
            last = i;
    }
    return last < index;
}

// The error a failed step's line names: a short write ends for want of
// room.
inline std::string ErrorText(const Step& step)
{
    return strerror(step.result == "EIO" ? EIO : ENOSPC);
}

// Puts `bytes` in the file at `path` in one rename, as the agent's own
// rewrites do.
inline void WriteWhole(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".test";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

inline std::vector<std::string> LinesNaming(const std::string& output, const std::string& name)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        if (line.find(name) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

enum class State
{
    kBefore,
    kAfter,
    kNeither
};

inline const char* StateName(State s)
{
    return s == State::kBefore ? "as before" : s == State::kAfter ? "as after" : "neither as before nor as after";
}

struct Operation
{
    std::string name;
    // Puts the files back as they were before the operation.
    std::function<void()> restore;
    // Runs the operation: the closing reply of the request that carried
    // it, or empty when no request did.
    std::function<std::string()> run;
    // How the files look now.
    std::function<State()> look;
    // Every call of each kind fails in turn, or only the first and last.
    bool everyStep = true;
};

class FaultSweep : public FaultedAgent
{
protected:
    // The path prefix of the family's files, and the file the agent's line
    // names when one of them could not be written.
    virtual std::string Files() const = 0;
    virtual std::string Named() const = 0;
    // Why the family's writer gets over `step`, failing `call` of the
    // clean run, unharmed; null when it cannot.
    virtual const char* Absorbed(const Step& step, const Call& call) const
    {
        (void)call;
        if (step.call == "write" && step.result == "short")
            return "a write that took part of the bytes is no error: the writer writes the rest";
        return nullptr;
    }

    // Whether the agent answers a request. The connection is kept, so that
    // its closing adds nothing to what the agent prints.
    void ExpectServing()
    {
        if (m_servedPid != m_agent->Pid())
        {
            m_serving.Close();
            ASSERT_TRUE(agenttest::ConnectToAgent(m_serving));
            m_servedPid = m_agent->Pid();
        }
        EXPECT_EQ(agenttest::Ask(m_serving, halsen::kCd, "\\").finish, kDone) << "the agent stopped serving";
    }

    void ExpectDone(const Operation& op, const std::string& finish)
    {
        if (!finish.empty())
        {
            EXPECT_EQ(finish, kDone);
        }
        EXPECT_EQ(op.look(), State::kAfter) << "a clean run did not do its work";
    }

    // The calls of a clean run on the family's files.
    std::vector<Call> Learn(const Operation& op)
    {
        op.restore();
        Arm("");
        const std::string finish = op.run();
        const std::vector<Call> calls = OnFiles(ReadTrace(), Files());
        ExpectDone(op, finish);
        NewOutput();
        return calls;
    }

    void Sweep(const Operation& op)
    {
        SCOPED_TRACE(op.name);
        const std::vector<Call> clean = Learn(op);
        const std::vector<Step> steps = StepsOf(clean, op.everyStep);
        ASSERT_FALSE(steps.empty()) << "no call on " << Files();
        for (const Step& step : steps)
        {
            SCOPED_TRACE(Describe(step));
            const size_t index = IndexOf(clean, step);
            Fail(op, step, clean[index], AfterRename(clean, index));
            if (HasFatalFailure())
                return;
        }
    }

    void Fail(const Operation& op, const Step& step, const Call& call, bool afterRename)
    {
        op.restore();
        Arm(step.call, step.nth, step.result, Files());
        const std::string finish = op.run();
        const std::vector<Call> calls = ReadTrace();
        Arm("");
        ASSERT_TRUE(Injected(calls)) << "the operation made fewer calls than its clean run";
        const State state = op.look();
        const std::vector<std::string> lines = LinesNaming(NewOutput(), Named());
        if (const char* why = Absorbed(step, call))
        {
            SCOPED_TRACE(why);
            if (!finish.empty())
            {
                EXPECT_EQ(finish, kDone);
            }
            EXPECT_EQ(state, State::kAfter) << StateName(state);
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
        else
        {
            if (!finish.empty())
            {
                EXPECT_EQ(finish, kFailed);
            }
            const State expected = afterRename ? State::kAfter : State::kBefore;
            EXPECT_EQ(state, expected) << StateName(state);
            EXPECT_EQ(lines.size(), 1u) << "the failure was not told in one line naming " << Named();
            for (const std::string& line : lines)
                EXPECT_NE(line.find(ErrorText(step)), std::string::npos) << line;
        }
        ExpectServing();
        op.restore();
        ExpectDone(op, op.run());
        NewOutput();
    }

    halsen::Connection m_serving;
    int m_servedPid = -1;
};
} // namespace iofault
