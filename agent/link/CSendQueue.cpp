#include "CSendQueue.h"

#include "CSocket.h"

#include <cstring>
#include <sys/socket.h>

CSendQueue::~CSendQueue() { Clear(); }

void CSendQueue::Append(const char* data, int n)
{
    if (n < 1)
        return;
    CStreamBuf* chunk = new CStreamBuf;
    try
    {
        chunk->AllocateBuf(n);
    }
    catch (...)
    {
        delete chunk;
        throw;
    }
    memcpy(chunk->GetBuf(), data, n);
    m_Chunks.AppendTail(chunk);
    m_nBytes += n;
}

// The chunks go out together, so that the packets of one answer leave in
// one system call; the byte stream is the same as one send per chunk.
int CSendQueue::Flush(CSocket& socket)
{
    while (!m_Chunks.IsEmpty())
    {
        iovec parts[kMostParts];
        const int nParts = GatherFront(parts);
        const int nSent = socket.SendParts(parts, nParts, MSG_NOSIGNAL);
        if (CSocket::WouldBlock(nSent))
            return 1;
        if (nSent <= 0)
            return nSent;
        Consume(nSent);
    }
    return 1;
}

int CSendQueue::GatherFront(iovec* parts)
{
    int nParts = 0;
    int nOffset = m_nOffset;
    for (CStreamBuf* chunk = m_Chunks.GetHead(); chunk && nParts < kMostParts; chunk = m_Chunks.GetNext())
    {
        parts[nParts].iov_base = chunk->GetBuf() + nOffset;
        parts[nParts].iov_len = static_cast<size_t>(chunk->GetLength() - nOffset);
        ++nParts;
        nOffset = 0;
    }
    return nParts;
}

void CSendQueue::Consume(int nSent)
{
    m_nBytes -= nSent;
    while (nSent > 0)
    {
        const int nLeft = m_Chunks.GetAt(1)->GetLength() - m_nOffset;
        if (nSent < nLeft)
        {
            m_nOffset += nSent;
            return;
        }
        nSent -= nLeft;
        DropFront();
    }
}

void CSendQueue::DropFront()
{
    delete m_Chunks.GetAt(1);
    m_Chunks.RemoveAt(1);
    m_nOffset = 0;
}

void CSendQueue::Clear()
{
    while (!m_Chunks.IsEmpty())
        DropFront();
    m_nBytes = 0;
}
