/*
 * Append copies bytes into the tail chunk through Fill, which adds chunks as needed. Flush hands
 * up to 64 front chunks to one vectored send and Consume drops what the kernel took. m_nOffset
 * marks how far into the front chunk sending got, m_nTailFill how far the tail is written, and
 * m_nBytes counts every queued byte.
 */
#include "CSendQueue.h"

#include "CSocket.h"

#include <cstring>
#include <sys/socket.h>

CSendQueue::~CSendQueue() { Clear(); }

void CSendQueue::Append(const char* data, int n)
{
    while (n > 0)
    {
        const int nTaken = Fill(data, n);
        data += nTaken;
        n -= nTaken;
        m_nBytes += nTaken;
    }
}

int CSendQueue::Fill(const char* data, int n)
{
    if (!m_pTail || m_nTailFill == m_pTail->GetLength())
    {
        CStreamBuf* chunk = new CStreamBuf;
        try
        {
            // A chunk holds at least 4096 bytes, or the whole append when larger, capped at
            // CStreamBuf::kMaxLength: appending 100 bytes makes a 4096-byte chunk later appends
            // share.
            const int nWanted = n > kChunkBytes ? n : kChunkBytes;
            chunk->AllocateBuf(nWanted > CStreamBuf::kMaxLength ? CStreamBuf::kMaxLength : nWanted);
        }
        catch (...)
        {
            delete chunk;
            throw;
        }
        m_Chunks.AppendTail(chunk);
        m_pTail = chunk;
        m_nTailFill = 0;
    }
    const int nRoom = m_pTail->GetLength() - m_nTailFill;
    const int nTaken = n < nRoom ? n : nRoom;
    memcpy(m_pTail->GetBuf() + m_nTailFill, data, nTaken);
    m_nTailFill += nTaken;
    return nTaken;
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
        // A full socket is not a failure: the rest stays queued and 1 is returned.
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
    // Only the front chunk starts part-way in; every later chunk is sent from its start.
    int nOffset = m_nOffset;
    for (CStreamBuf* chunk = m_Chunks.GetHead(); chunk && nParts < kMostParts; chunk = m_Chunks.GetNext())
    {
        parts[nParts].iov_base = chunk->GetBuf() + nOffset;
        parts[nParts].iov_len = static_cast<size_t>(EndOf(chunk) - nOffset);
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
        // The list is indexed from 1. Example: front chunk of 4096 at offset 1000 and a send of
        // 5000: 3096 finish it, it is dropped, and 1904 become the next chunk's offset.
        const int nLeft = EndOf(m_Chunks.GetAt(1)) - m_nOffset;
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
    CStreamBuf* front = m_Chunks.GetAt(1);
    // Forgetting a dropped tail makes the next Fill start a new chunk.
    if (front == m_pTail)
        m_pTail = nullptr;
    delete front;
    m_Chunks.RemoveAt(1);
    m_nOffset = 0;
}

void CSendQueue::Clear()
{
    while (!m_Chunks.IsEmpty())
        DropFront();
    m_nBytes = 0;
}
