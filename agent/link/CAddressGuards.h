#pragma once

#include "CLogonGuard.h"

#include <ctime>
#include <netinet/in.h>

// The failed logons of each peer address, so that a guesser who opens a
// new connection for every try still meets the delay. An address may fail
// a few more times than one connection before its connections wait: one
// administrator's tools on one machine may all retry a stale password.
// The table is fixed in size, so a crowd of addresses cannot make the
// agent grow: when it is full, the address whose last failure is oldest
// gives way, and an address quiet for long starts afresh.
class CAddressGuards
{
public:
    enum
    {
        kSlots = 256,
        kFreeFailures = 5,
        kForgetSeconds = 15 * 60,
    };

    // The table of this process.
    static CAddressGuards& Shared();

    // Counts a failed logon from address; the seconds its connections
    // wait before their next request is read (0: none).
    int OnFailure(in_addr_t address, time_t now);
    void OnSuccess(in_addr_t address);
    bool IsPaused(in_addr_t address, time_t now) const;
    int GetFailures(in_addr_t address) const;

private:
    struct SEntry
    {
        in_addr_t m_nAddress = 0;
        time_t m_tLast = 0;
        bool m_bUsed = false;
        CLogonGuard m_Guard{kFreeFailures};
    };

    // The slot of address, or -1.
    int IndexOf(in_addr_t address) const;
    // The entry of address, taking a free one or the one of the oldest
    // failure when there is none yet.
    SEntry& Claim(in_addr_t address);

    SEntry m_Entries[kSlots];
};
