/*
 * A token bucket kept in thousandths: Refill adds two thousandths a millisecond, up to eight whole
 * announcements, and Take spends a thousand or marks one owed.
 */
#include "CAnnounceLimit.h"

void CAnnounceLimit::Refill(long long nowMs)
{
    if (m_nLastMs != 0 && nowMs > m_nLastMs)
        m_nRoom += (nowMs - m_nLastMs) * kPerSecond;
    if (m_nRoom > kBurst * 1000LL)
        m_nRoom = kBurst * 1000LL;
    m_nLastMs = nowMs;
}

bool CAnnounceLimit::Take(long long nowMs)
{
    Refill(nowMs);
    if (m_nRoom < 1000)
    {
        m_bOwed = true;
        return false;
    }
    m_nRoom -= 1000;
    m_bOwed = false;
    return true;
}

bool CAnnounceLimit::TakeOwed(long long nowMs) { return m_bOwed && Take(nowMs); }
