#pragma once

// The real agent with the fault library preloaded: the test names which of
// its calls on the product's files fails next, and reads back the calls it
// made.

#include "AgentProcess.h"
#include "LogonHelpers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace iofault
{
const char kControl[] = "/tmp/iofault.control";
const char kTrace[] = "/tmp/iofault.trace";

// One call the library saw: its kind, its path ("from to" for a rename) and
// how it ended ("ok", "error", or the fault it was given).
struct Call
{
    std::string call;
    std::string path;
    std::string result;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<Call> ReadTrace()
{
    std::vector<Call> calls;
    std::istringstream lines(ReadFile(kTrace));
    for (std::string line; std::getline(lines, line);)
    {
        const size_t first = line.find('\t'), last = line.rfind('\t');
        if (first != std::string::npos && last > first)
            calls.push_back({line.substr(0, first), line.substr(first + 1, last - first - 1), line.substr(last + 1)});
    }
    return calls;
}

// The next fault: the `nth` call of kind `call` ends with `result`, calls
// counted only on the files whose names start with `files` (and their
// directory) when it is given; an empty call clears it. The trace starts
// afresh with it.
inline void Arm(const std::string& call, int nth = 0, const std::string& result = "ENOSPC",
                const std::string& files = "")
{
    std::ofstream(kControl, std::ios::trunc)
        << (call.empty() ? std::string() : call + " " + std::to_string(nth) + " " + result + " " + files);
    std::ofstream(kTrace, std::ios::trunc);
}

inline bool Injected(const std::vector<Call>& calls)
{
    for (const Call& c : calls)
    {
        if (c.result != "ok" && c.result != "error")
            return true;
    }
    return false;
}

class FaultedAgent : public testing::Test
{
protected:
    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "a sanitized agent needs its sanitizer's runtime first among the preloaded libraries, "
                        "and that runtime intercepts the very calls the fault library replaces";
#endif
        logontest::CreateAdmin();
        Arm("");
        StartAgent();
    }

    void StartAgent()
    {
        const char* preload = getenv("LD_PRELOAD");
        const std::string saved = preload ? preload : "";
        setenv("LD_PRELOAD", (saved.empty() ? std::string(FAULT_SHIM_PATH) : saved + ":" + FAULT_SHIM_PATH).c_str(), 1);
        setenv("TAVRINE_FAULT_WATCH", "/etc/tavrine:/var/log/tavrine", 1);
        setenv("TAVRINE_FAULT_CONTROL", kControl, 1);
        setenv("TAVRINE_FAULT_TRACE", kTrace, 1);
        m_agent.reset(new AgentProcess({}));
        if (saved.empty())
            unsetenv("LD_PRELOAD");
        else
            setenv("LD_PRELOAD", saved.c_str(), 1);
        unsetenv("TAVRINE_FAULT_WATCH");
        ASSERT_TRUE(m_agent->WaitForStdout(kRunningText)) << m_agent->Stdout() << m_agent->Stderr();
    }

    // Stops the agent and starts it anew, its output read from its start.
    void RestartAgent()
    {
        m_agent->Signal(SIGTERM);
        ASSERT_EQ(m_agent->WaitExit(), 0) << m_agent->Stderr();
        m_seenOut = m_seenErr = 0;
        StartAgent();
    }

    // What the agent printed since the last call. The agent prints what it
    // has to say of a request before it answers, so a short wait finds it.
    std::string NewOutput(int waitMs = 20)
    {
        m_agent->Drain(waitMs);
        std::string fresh = m_agent->Stdout().substr(m_seenOut) + m_agent->Stderr().substr(m_seenErr);
        m_seenOut = m_agent->Stdout().size();
        m_seenErr = m_agent->Stderr().size();
        return fresh;
    }

    std::unique_ptr<AgentProcess> m_agent;
    size_t m_seenOut = 0;
    size_t m_seenErr = 0;
};
} // namespace iofault
