/*
 * Keeps one fixed table of per-address logon guards, which every connection reaches through
 * Shared. OnFailure claims a slot and feeds its guard; OnSuccess, IsPaused and GetFailures only
 * look an address up, so an unknown address reads as not paused with no failures.
 */
#include "CAddressGuards.h"

CAddressGuards& CAddressGuards::Shared()
{
    static CAddressGuards guards;
    return guards;
}

int CAddressGuards::IndexOf(in_addr_t address) const
{
    for (int i = 0; i < kSlots; ++i)
    {
        if (m_Entries[i].m_bUsed && m_Entries[i].m_nAddress == address)
            return i;
    }
    return -1;
}

CAddressGuards::SEntry& CAddressGuards::Claim(in_addr_t address)
{
    const int nFound = IndexOf(address);
    if (nFound >= 0)
        return m_Entries[nFound];
    // The first free slot wins; otherwise the used slot with the oldest last failure is reset, and
    // its address's count is lost.
    SEntry* oldest = &m_Entries[0];
    for (SEntry& entry : m_Entries)
    {
        if (!entry.m_bUsed)
        {
            oldest = &entry;
            break;
        }
        if (entry.m_tLast < oldest->m_tLast)
            oldest = &entry;
    }
    *oldest = SEntry();
    oldest->m_bUsed = true;
    oldest->m_nAddress = address;
    return *oldest;
}

int CAddressGuards::OnFailure(in_addr_t address, time_t now)
{
    SEntry& entry = Claim(address);
    // An address quiet for over 15 minutes starts afresh: 7 failures, then 16 quiet minutes, makes
    // this its first failure, costing nothing.
    if (entry.m_tLast != 0 && now - entry.m_tLast > kForgetSeconds)
        entry.m_Guard.OnSuccess();
    entry.m_tLast = now;
    return entry.m_Guard.OnFailure(now);
}

void CAddressGuards::OnSuccess(in_addr_t address)
{
    const int nFound = IndexOf(address);
    if (nFound >= 0)
        m_Entries[nFound].m_Guard.OnSuccess();
}

bool CAddressGuards::IsPaused(in_addr_t address, time_t now) const
{
    const int nFound = IndexOf(address);
    return nFound >= 0 && m_Entries[nFound].m_Guard.IsPaused(now);
}

int CAddressGuards::GetFailures(in_addr_t address) const
{
    const int nFound = IndexOf(address);
    return nFound >= 0 ? m_Entries[nFound].m_Guard.GetFailures() : 0;
}
