#pragma once

#include "CObject.h"
#include "CStreamBuf.h"
#include "TPtrList.h"

#include <sys/uio.h>

class CSocket;

// The bytes of a connection that the kernel did not take yet, in order. A
// packet goes out whole or not at all from the peer's point of view, so
// whatever a send leaves over waits here for the socket to drain. Small
// packets share chunks, so that many small notices for a slow peer cost
// their bytes and little besides.
class CSendQueue : public CObject
{
public:
    CSendQueue() = default;
    ~CSendQueue();
    CSendQueue(const CSendQueue&) = delete;
    CSendQueue& operator=(const CSendQueue&) = delete;

    void Append(const char* data, int n);
    // Sends from the front until the queue is empty or the socket is full.
    // Returns 1 then, or the result of the send that failed (0, -1 with
    // errno, or CSocket::kWrongKind).
    int Flush(CSocket& socket);
    int GetLength() const { return m_nBytes; }
    bool IsEmpty() const { return m_nBytes == 0; }
    void Clear();

private:
    enum
    {
        kChunkBytes = 4096,
        // Chunks handed to one send; the rest go with the next.
        kMostParts = 64,
    };

    // Fills parts with the unsent bytes of the front chunks; returns how
    // many parts it filled.
    int GatherFront(iovec* parts);
    // Drops what a send took from the front.
    void Consume(int nSent);
    void DropFront();
    // Copies what fits of data into the tail chunk, after making a new one
    // when it is full; returns how many bytes it took.
    int Fill(const char* data, int n);
    // Where the chunk's bytes end: the tail may be filled only in part.
    int EndOf(const CStreamBuf* chunk) const { return chunk == m_pTail ? m_nTailFill : chunk->GetLength(); }

    TPtrList<CStreamBuf> m_Chunks;
    CStreamBuf* m_pTail = nullptr;
    int m_nTailFill = 0;
    // Bytes of the front chunk already sent.
    int m_nOffset = 0;
    int m_nBytes = 0;
};
