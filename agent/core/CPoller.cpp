#include "CPoller.h"

#include <cstring>
#include <new>
#include <unistd.h>

namespace
{
// Descriptors reported by one wait; more ready ones are found by the next.
const int kMostEvents = 1024;
}

CPoller::~CPoller()
{
    if (m_fdEpoll >= 0)
        close(m_fdEpoll);
    delete[] m_pSlots;
    delete[] m_pEvents;
}

bool CPoller::Open()
{
    if (m_fdEpoll >= 0)
        return true;
    m_fdEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_fdEpoll < 0)
        return false;
    m_pEvents = new epoll_event[kMostEvents];
    m_nEvents = kMostEvents;
    return true;
}

bool CPoller::Grow(int fd)
{
    if (fd < 0)
        return false;
    if (fd < m_nSlots)
        return true;
    int nSlots = m_nSlots ? m_nSlots : 64;
    while (nSlots <= fd)
        nSlots *= 2;
    Slot* pSlots = new (std::nothrow) Slot[nSlots];
    if (!pSlots)
        return false;
    memset(pSlots, 0, sizeof(Slot) * nSlots);
    if (m_nSlots)
        memcpy(pSlots, m_pSlots, sizeof(Slot) * m_nSlots);
    delete[] m_pSlots;
    m_pSlots = pSlots;
    m_nSlots = nSlots;
    return true;
}

CPoller::Slot* CPoller::Find(int fd) const
{
    if (fd < 0 || fd >= m_nSlots || !m_pSlots[fd].key)
        return nullptr;
    return &m_pSlots[fd];
}

void CPoller::Adopt(int fd, void* key)
{
    if (!key || !Grow(fd))
        return;
    Forget(fd);
    Slot& slot = m_pSlots[fd];
    slot.key = key;
    slot.serial = ++m_nSerial;
}

// A descriptor watched for nothing is taken out of the set altogether:
// epoll reports a hang-up even then, and the loop would spin on it.
bool CPoller::Watch(int fd, int nMask)
{
    Slot* slot = Find(fd);
    if (!slot || !Open())
        return false;
    if (slot->watched == nMask)
        return true;
    epoll_event event = {};
    event.events = ((nMask & kRead) ? unsigned(EPOLLIN) : 0u) | ((nMask & kWrite) ? unsigned(EPOLLOUT) : 0u);
    event.data.fd = fd;
    int nOp = EPOLL_CTL_MOD;
    if (nMask == 0)
        nOp = EPOLL_CTL_DEL;
    else if (slot->watched == 0)
        nOp = EPOLL_CTL_ADD;
    if (epoll_ctl(m_fdEpoll, nOp, fd, &event) != 0)
        return false;
    slot->watched = nMask;
    return true;
}

void CPoller::Forget(int fd)
{
    Slot* slot = Find(fd);
    if (!slot)
        return;
    Watch(fd, 0);
    memset(slot, 0, sizeof *slot);
}

int CPoller::Wait(int nMilliseconds)
{
    m_nReady = 0;
    ++m_nPass;
    if (!Open())
        return 0;
    const int nGot = epoll_wait(m_fdEpoll, m_pEvents, m_nEvents, nMilliseconds);
    if (nGot <= 0)
        return 0;
    m_nReady = nGot;
    for (int i = 0; i < m_nReady; ++i)
    {
        Slot* slot = Find(m_pEvents[i].data.fd);
        if (!slot)
            continue;
        slot->ready = ReadyMask(m_pEvents[i].events, slot->watched);
        slot->pass = m_nPass;
    }
    SortReady();
    return m_nReady;
}

// A hang-up or an error makes a descriptor ready for what it is watched
// for, as select reports it: the read or the send that follows finds out.
int CPoller::ReadyMask(unsigned events, int watched)
{
    int nMask = 0;
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        nMask |= kRead;
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR))
        nMask |= kWrite;
    return nMask & watched;
}

// Insertion sort by adoption: a wait reports few descriptors, and most
// often in nearly the right order already.
void CPoller::SortReady()
{
    for (int i = 1; i < m_nReady; ++i)
    {
        const epoll_event event = m_pEvents[i];
        const Slot* slot = Find(event.data.fd);
        const unsigned long serial = slot ? slot->serial : 0;
        int j = i;
        for (; j > 0; --j)
        {
            const Slot* before = Find(m_pEvents[j - 1].data.fd);
            if (!before || before->serial <= serial)
                break;
            m_pEvents[j] = m_pEvents[j - 1];
        }
        m_pEvents[j] = event;
    }
}

void* CPoller::GetReadyKey(int i) const
{
    if (i < 0 || i >= m_nReady)
        return nullptr;
    const Slot* slot = Find(m_pEvents[i].data.fd);
    return slot && slot->pass == m_nPass ? slot->key : nullptr;
}

int CPoller::GetReady(int fd) const
{
    const Slot* slot = Find(fd);
    return slot && slot->pass == m_nPass ? slot->ready : 0;
}
