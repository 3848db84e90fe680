// The misc log with the disk failing under it. The agent copies each line
// it prints into it; a connection that asks to be closed gives it one line.
// No answer tells whether that line went in.

#include "FaultSweep.h"

#include "CProfile.h"

#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace
{
using namespace iofault;

const char kMiscFiles[] = "/var/log/tavrine/misc/Misc";
const char kClosed[] = "close connection with 127.0.0.1\n";

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The agent appends to the file it holds open, so it is put back in place
// rather than replaced.
void Rewrite(const std::string& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

class MiscLogFault : public FaultSweep
{
protected:
    std::string Files() const override { return kMiscFiles; }
    std::string Named() const override { return m_path; }

    void SetUp() override
    {
        FaultSweep::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The agent took the number before the one the profile holds now.
        CProfile profile("/etc/tavrine/Dorvik.rc");
        int next = 0;
        profile.GetProfile("LogFile", "NextNumber", &next);
        m_path = kMiscFiles + std::to_string(next - 1) + ".log";
        m_before = ReadFile(m_path);
        ASSERT_NE(m_before.find(kRunningText), std::string::npos) << m_path << " is not the agent's misc log";
    }

    // Has the agent close a connection, and waits until it has said so.
    std::string CloseAConnection()
    {
        const size_t before = Count(m_agent->Stdout(), kClosed);
        {
            halsen::Connection c;
            EXPECT_TRUE(agenttest::ConnectToAgent(c));
            halsen::Packet close;
            close.command = halsen::kClose;
            EXPECT_TRUE(c.Send(close));
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (Count(m_agent->Stdout(), kClosed) == before && std::chrono::steady_clock::now() < deadline)
            m_agent->Drain(10);
        return "";
    }

    std::string m_path;
    std::string m_before;
};

TEST_F(MiscLogFault, ALineGoesInWholeOrNotAtAllAndAFailureIsTold)
{
    Operation op;
    op.name = "a line of the misc log";
    op.restore = [this] { Rewrite(m_path, m_before); };
    op.run = [this] { return CloseAConnection(); };
    op.look = [this] {
        const std::string now = ReadFile(m_path);
        return now == m_before ? State::kBefore : now == m_before + kClosed ? State::kAfter : State::kNeither;
    };
    Sweep(op);
}
} // namespace
