/*
 * Checks the signal handling and wait loop of the process-wide g_AgentDoc. The tests fix two
 * rules: a raised signal prints nothing by itself, and its work runs at the next SelectOnce, in
 * the order the signals arrived, before the loop serves sockets again. CountTick stands in for the
 * plug-in timer entry. It records each tick's time in g_ticks and prints "tick" to standard error,
 * so the order of ticks is visible in the captured text. The fixture installs the handlers before
 * each test and, afterwards, disarms the interval timer and detaches the tick, so that no alarm
 * leaks into a later test.
 */
#include "CAgentDoc.h"
#include "CLog.h"
#include "CSocket.h"
#include "DiscoverySocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Time of each tick; cleared in SetUp so that every test counts from zero.
std::vector<Clock::time_point> g_ticks;

// Stands in for a plug-in's timer entry, which the tick calls first.
STATUS CountTick()
{
    g_ticks.push_back(Clock::now());
    fputs("tick\n", stderr);
    return S_OK;
}

double SecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// A discovery socket with two datagrams waiting, so that the loop still has
// a readable descriptor after one pass has served one.
CSocket* ReadableDatagramSocket()
{
    return agenttest::DiscoverySocketWith(2);
}

// The document's loop as the agent runs it: handlers installed, the plug-in
// timer entry counting ticks.
class LoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_ticks.clear();
        // ProcessSignal installs the SIGTERM, SIGUSR2 and SIGPIPE handlers, as the last test here
        // checks. SIGALRM gets OnTimer separately.
        g_AgentDoc.ProcessSignal();
        ASSERT_NE(CAgentDoc::Signal(SIGALRM, OnTimer), SIG_ERR);
        g_AgentDoc.m_pfnTimerProc = CountTick;
    }

    void TearDown() override
    {
        itimerval off = {};
        // An all-zero itimerval disarms ITIMER_REAL. Nulling m_pfnTimerProc keeps a late tick from
        // calling CountTick.
        setitimer(ITIMER_REAL, &off, nullptr);
        g_AgentDoc.m_pfnTimerProc = nullptr;
    }
};

TEST_F(LoopTest, AlarmDuringAPassTicksOnlyWhenTheLoopWaitsAgain)
{
    g_AgentDoc.m_pSvrBCRetSocket = ReadableDatagramSocket();
    // One descriptor is ready: the socket with two datagrams waiting.
    EXPECT_EQ(g_AgentDoc.SelectOnce(), 1);

    // The pass: alarms arrive while it works, and none of them ticks yet.
    CaptureStderr();
    raise(SIGALRM);
    raise(SIGALRM);
    // Serves one datagram. The second one keeps the socket readable for the checks below.
    g_AgentDoc.ReceiveData(1);
    EXPECT_TRUE(g_ticks.empty());
    EXPECT_EQ(GetCapturedStderr(), "");

    // The next wait runs both ticks before serving the socket again.
    EXPECT_EQ(g_AgentDoc.SelectOnce(), 0);
    // The SelectOnce before this returned 0 because it ran the two pending ticks rather than
    // reporting the socket. Each alarm gave its own tick, so the two were not merged into one.
    // Select then finds the socket still readable and adds no tick.
    EXPECT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(g_AgentDoc.Select(), 1);
    EXPECT_TRUE(g_AgentDoc.IsReady(g_AgentDoc.m_pSvrBCRetSocket));
    EXPECT_EQ(g_ticks.size(), 2u);
}

TEST_F(LoopTest, SignalsAreServedBetweenPassesInArrivalOrder)
{
    CaptureStderr();
    // With no halsen connected, each SIGUSR2 is reported as such when it is served. The three
    // signals come out in raise order, with the tick between the two reports.
    raise(SIGUSR2);
    raise(SIGALRM);
    raise(SIGUSR2);
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    EXPECT_EQ(g_AgentDoc.SelectOnce(), 0);
    EXPECT_EQ(GetCapturedStderr(), "no halsen is connected\ntick\nno halsen is connected\n");
}

TEST_F(LoopTest, AlarmHandlerCalledForAnotherSignalOnlyReports)
{
    // Calling OnTimer with a signal other than SIGALRM queues no tick. The next SelectOnce prints
    // the error to standard output instead.
    OnTimer(SIGUSR1);
    CaptureStdout();
    EXPECT_EQ(g_AgentDoc.SelectOnce(), 0);
    EXPECT_EQ(GetCapturedStdout(), "catch signal SIGALRM error!\n");
    EXPECT_TRUE(g_ticks.empty());
}

TEST_F(LoopTest, TicksComeEveryTwoSeconds)
{
    const Clock::time_point start = Clock::now();
    // SetTimer arms a 2-second interval. The bounds allow for scheduling: the first tick comes no
    // sooner than 1.5 s, each gap is at least 1 s, and three ticks take between 5.5 and 12 s. The
    // 20-second loop limit turns a missing timer into a failed ASSERT rather than a hang.
    g_AgentDoc.SetTimer();
    itimerval timer;
    ASSERT_EQ(getitimer(ITIMER_REAL, &timer), 0);
    EXPECT_EQ(timer.it_interval.tv_sec, 2);
    EXPECT_EQ(timer.it_interval.tv_usec, 0);

    CaptureStderr();
    while (g_ticks.size() < 3 && SecondsBetween(start, Clock::now()) < 20)
        g_AgentDoc.SelectOnce();
    // Discards the captured "tick" lines.
    GetCapturedStderr();

    ASSERT_EQ(g_ticks.size(), 3u);
    EXPECT_GE(SecondsBetween(start, g_ticks[0]), 1.5);
    EXPECT_GE(SecondsBetween(g_ticks[0], g_ticks[1]), 1.0);
    EXPECT_GE(SecondsBetween(g_ticks[1], g_ticks[2]), 1.0);
    EXPECT_GE(SecondsBetween(start, g_ticks[2]), 5.5);
    EXPECT_LE(SecondsBetween(start, g_ticks[2]), 12.0);
}

TEST_F(LoopTest, ShutdownWorkRunsOnceAndClosesTheSockets)
{
    g_AgentDoc.m_pSvrBCRetSocket = ReadableDatagramSocket();
    g_AgentDoc.m_pSvrLstnSocket = new CSocket;
    g_AgentDoc.m_pSvrLstnSocket->Socket(SOCK_STREAM);
    CaptureStdout();
    // The second call finds nothing left to close, so the message appears once. Both socket
    // pointers and the timer entry are left null.
    g_AgentDoc.DeleteContents();
    g_AgentDoc.DeleteContents();
    EXPECT_EQ(GetCapturedStdout(), "Close socket connection!\n");
    EXPECT_EQ(g_AgentDoc.m_pSvrBCRetSocket, nullptr);
    EXPECT_EQ(g_AgentDoc.m_pSvrLstnSocket, nullptr);
    EXPECT_EQ(g_AgentDoc.m_pfnTimerProc, nullptr);
}

void JoinOutputs()
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

TEST(LoopDeathTest, TerminationDuringAPassWaitsForItsEndAndExitsCleanly)
{
    // SIGTERM raised in the middle of a pass prints nothing, so the pass goes on. The next
    // SelectOnce runs the shutdown and exits with status 0. The "$" anchor together with _exit(3)
    // proves that control never returns from that SelectOnce.
    EXPECT_EXIT(
        {
            JoinOutputs();
            g_AgentDoc.ProcessSignal();
            raise(SIGTERM);
            ShowInfo("the pass goes on\n");
            g_AgentDoc.SelectOnce();
            ShowInfo("not reached\n");
            _exit(3);
        },
        testing::ExitedWithCode(0), "the pass goes on\nExitInstance\nClose socket connection!\n$");
}

void HandlerOne(int) {}
void HandlerTwo(int) {}

TEST(SignalTest, InstallsWithRestartAndEmptyMaskAndReturnsThePrevious)
{
    // No handler was set for SIGUSR1 before this point, so the previous one is SIG_DFL. The second
    // call returns HandlerOne.
    EXPECT_EQ(CAgentDoc::Signal(SIGUSR1, HandlerOne), SIG_DFL);
    EXPECT_EQ(CAgentDoc::Signal(SIGUSR1, HandlerTwo), HandlerOne);
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, HandlerTwo);
    EXPECT_TRUE(now.sa_flags & SA_RESTART);
    EXPECT_FALSE(now.sa_flags & (SA_SIGINFO | SA_RESETHAND | SA_NODEFER));
    EXPECT_TRUE(sigisemptyset(&now.sa_mask));
    // SIGKILL cannot be caught, so installing a handler fails and Signal returns SIG_ERR.
    EXPECT_EQ(CAgentDoc::Signal(SIGKILL, HandlerOne), SIG_ERR);
}

TEST(SignalTest, ProcessSignalInstallsTheAgentsHandlers)
{
    g_AgentDoc.ProcessSignal();
    const struct
    {
        int sig;
        CAgentDoc::PFNSIGNAL handler;
    } expected[] = {{SIGTERM, SignalProcessor}, {SIGPIPE, SIG_IGN}, {SIGUSR2, SignalProcessor}};
    for (const auto& e : expected)
    {
        struct sigaction now;
        ASSERT_EQ(sigaction(e.sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, e.handler) << strsignal(e.sig);
    }
}
} // namespace
