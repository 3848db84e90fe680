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

int CSendQueue::Flush(CSocket& socket)
{
    while (CStreamBuf* chunk = m_Chunks.GetAt(1))
    {
        const int nLeft = EndOf(chunk) - m_nOffset;
        const int nSent = socket.Send(chunk->GetBuf() + m_nOffset, nLeft, MSG_NOSIGNAL);
        if (CSocket::WouldBlock(nSent))
            return 1;
        if (nSent <= 0)
            return nSent;
        m_nBytes -= nSent;
        m_nOffset += nSent;
        if (m_nOffset == EndOf(chunk))
            DropFront();
    }
    return 1;
}

void CSendQueue::DropFront()
{
    CStreamBuf* front = m_Chunks.GetAt(1);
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
