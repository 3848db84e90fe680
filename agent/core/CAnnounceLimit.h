#pragma once

// Announcements are broadcasts: an agent that answered every discovery
// request at once would repeat a flood onto the whole network. A few go out
// at once, then a steady few a second; a request that finds no room is
// owed an announcement, and the next one let out answers it, since every
// finder hears a broadcast. So a finder is answered within a second or
// two whatever else arrives, and no flood gets more than that rate.
class CAnnounceLimit
{
public:
    enum
    {
        kBurst = 8,
        kPerSecond = 2,
    };

    // Whether an announcement may go out at nowMs (a monotonic clock);
    // when not, one is owed.
    bool Take(long long nowMs);
    // Whether an owed announcement may go out now; it is paid when so.
    bool TakeOwed(long long nowMs);

private:
    void Refill(long long nowMs);

    // Room in thousandths of an announcement, so that refills of a few
    // milliseconds are not lost to rounding.
    long long m_nRoom = kBurst * 1000LL;
    long long m_nLastMs = 0;
    bool m_bOwed = false;
};
