/*
 * Each failure beyond m_nFree sets a resume time, starting at 2 seconds and doubling up to 30:
 * with 2 free, failures 3 to 7 wait 2, 4, 8, 16 and 30 seconds.
 */
#include "CLogonGuard.h"

int CLogonGuard::OnFailure(time_t now)
{
    ++m_nFailures;
    if (m_nFailures <= m_nFree)
        return 0;
    int seconds = kFirstPauseSeconds;
    for (int i = m_nFree + 1; i < m_nFailures && seconds < kLongestPauseSeconds; ++i)
        seconds *= 2;
    if (seconds > kLongestPauseSeconds)
        seconds = kLongestPauseSeconds;
    m_tResume = now + seconds;
    return seconds;
}

void CLogonGuard::OnSuccess()
{
    m_nFailures = 0;
    m_tResume = 0;
}
