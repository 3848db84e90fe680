#pragma once

#include "CObject.h"

#include <sys/epoll.h>

// Waits on the loop's descriptors with epoll, so that a pass costs what is
// ready rather than what is open. Each descriptor is watched for reading,
// writing, both or neither; a change of what is watched costs a system
// call, the same request again costs none. The ready ones of a wait are
// kept in the order their descriptors were adopted, which is the order
// the loop serves them in.
class CPoller : public CObject
{
public:
    enum
    {
        kRead = 1,
        kWrite = 2,
    };

    CPoller() = default;
    ~CPoller();
    CPoller(const CPoller&) = delete;
    CPoller& operator=(const CPoller&) = delete;

    // Takes fd into the serving order, behind every descriptor adopted
    // before it, watched for nothing yet.
    void Adopt(int fd, void* key);
    // Watches an adopted fd for nMask (kRead, kWrite, both or 0); false when
    // the system refuses.
    bool Watch(int fd, int nMask);
    // Stops watching fd and forgets it; due before the descriptor closes.
    void Forget(int fd);
    // Waits up to nMilliseconds (-1: without end); returns how many are
    // ready, 0 after an interruption.
    int Wait(int nMilliseconds);
    int GetReadyCount() const { return m_nReady; }
    // The key of the i-th ready descriptor (from 0), null when it was
    // forgotten since the wait.
    void* GetReadyKey(int i) const;
    // What the last wait found fd ready for (kRead and kWrite bits).
    int GetReady(int fd) const;

private:
    struct Slot
    {
        void* key;
        unsigned long serial;
        int watched;
        int ready;
        unsigned long pass;
    };

    bool Open();
    bool Grow(int fd);
    Slot* Find(int fd) const;
    void SortReady();
    static int ReadyMask(unsigned events, int watched);

    int m_fdEpoll = -1;
    Slot* m_pSlots = nullptr;
    int m_nSlots = 0;
    epoll_event* m_pEvents = nullptr;
    int m_nEvents = 0;
    int m_nReady = 0;
    unsigned long m_nSerial = 0;
    unsigned long m_nPass = 0;
};
