/*
 * Serves one peer connection. ReceiveMessage appends input to a fixed receive buffer;
 * HandleReceived cuts complete packets out by the length their header declares and hands each to
 * the current folder, whose handler answers through SendMessage, ReportFinish or a reply source
 * started with StartReply. Output goes straight to the socket, or into the send queue when the
 * socket is full or an answer is being gathered, and SendPending drains it; a queue that grows too
 * far or stops moving drops the connection. OnClockTick runs the timers for logon pauses, slow
 * packets, idle pings and the logon grace period.
 */
#include "CSvrSocket.h"

#include "CAccountManager.h"
#include "CAddressGuards.h"
#include "CLog.h"
#include "CServerOwner.h"
#include "CVirtualFolder.h"
#include "CXCrypt.h"
#include "PacketSecrets.h"
#include "PacketForm.h"
#include "ReplyTexts.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>

namespace
{
const int kTooLargeReply = 805;
const int kFunctional = 800;
const int kError = 801;
const int kAccessDenied = 802;
const int kNotFound = 803;
// The body of the ping KeepAlive sends to an idle peer.
const char kPingText[] = "hello buddy!";
// Bytes of unread input taken away before a close; unread input would turn
// the close into a reset that can overtake the close notice.
const int kDrainLimit = 65536;

struct CCloseNotice : CMessage
{
    CCloseNotice()
    {
        m_nCommand = kCmdClose;
        m_nStamp = 0;
        m_nType = kNotice;
    }
};

// The close notice is one packet for the whole process.
CMessage& CloseNotice()
{
    // Built on first use and reused by every Disconnect; each send packs it again.
    static CCloseNotice msg;
    return msg;
}

// `direction` is "Receive " or "   Send ".
void ShowPacket(const char* direction, int nOctet, const CMessage* pMsg)
{
    if (!CLog::m_bDebugOn)
        return;
    CString label;
    label.Format("%s(%d) :", direction, nOctet);
    // A negative start means the packet has nothing to hide and is shown whole.
    const int nSecret = PacketSecrets::SecretStart(*pMsg);
    if (nSecret < 0)
    {
        CLog::ShowMessage(label, pMsg);
        return;
    }
    // Passwords and credentials (which hold the password all but in the
    // clear) never go to the log.
    CMessage shown;
    shown.m_nCommand = pMsg->m_nCommand;
    shown.m_nStamp = pMsg->m_nStamp;
    shown.m_nType = pMsg->m_nType;
    shown.m_strBody = pMsg->m_strBody;
    // Only the copy is cut, so the real packet still goes out or is handled unchanged.
    shown.m_strBody.Left(nSecret);
    shown.m_strBody += "...";
    CLog::ShowMessage(label, &shown);
}

// Empty text counts as blank too.
bool IsBlank(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i)
    {
        if (text[i] != ' ')
            return false;
    }
    return true;
}

// The hexadecimal number at the start of text (0 when there is none);
// *end, when given, receives where it stops.
unsigned long LeadingHex(const char* text, const char** end = nullptr)
{
    char* stop = nullptr;
    // Base 16, with leading blanks skipped: "1a 2b@..." gives 0x1a and stops at the blank before
    // "2b".
    const unsigned long value = strtoul(text, &stop, 16);
    if (end)
        *end = stop;
    return value;
}
} // namespace

// A buffer smaller than the longest header could never hold one whole.
CSvrSocket::CSvrSocket(int nBufSize)
{
    m_RecvBuf.AllocateBuf(nBufSize < PacketForm::kLongHeader ? PacketForm::kLongHeader : nBufSize);
    m_RecvBuf.Zero(0);
}

// The logons are given back, so the account manager does not keep
// references for connections that are gone.
CSvrSocket::~CSvrSocket()
{
    // The reply source is freed and every logon returned to the account manager before the socket
    // closes.
    EndReply();
    LogoutAllUsers();
    Close();
}

void CSvrSocket::Init(CServerOwner* pDoc)
{
    m_pDoc = pDoc;
    // Without a document there is no folder, and HandleOnePacket takes packets out without acting
    // on them.
    m_pCurFolder = pDoc ? pDoc->GetRootFolder() : nullptr;
    m_tLastAccess = time(nullptr);
    // The logon grace period counts from here.
    m_tAccepted = m_tLastAccess;
}

void CSvrSocket::ReceiveMessage()
{
    // Every read counts as activity, even one that finds nothing, and restarts the idle ping
    // count.
    m_tLastAccess = time(nullptr);
    m_nIdleCount = 0;
    char* buf = m_RecvBuf.GetBuf();
    // The buffer never grows: reads fill the room after the held bytes, and packets too large for
    // it are discarded.
    const int nGot = Receive(buf + m_nHave, m_RecvBuf.GetLength() - m_nHave, 0);
    if (WouldBlock(nGot))
        return;
    if (nGot <= 0)
    {
        OnReceiveFailure(nGot);
        return;
    }
    m_nHave += nGot;
    // New bytes restart only the stall clock; m_tPacketStart stays, so a packet trickled in slowly
    // still runs into kPacketSeconds.
    m_tPartial = 0;
    HandleReceived();
}

void CSvrSocket::OnReceiveFailure(int nResult)
{
    // errno is saved before ShowInfo can change it.
    const int nError = errno;
    if (nResult == kWrongKind)
        ShowInfo("ReceiveMessage error,CSocket internal error\n");
    else if (nResult < 0)
        ShowInfo("From %s Receive() return -1 with errno %d(Dec)\t%x(Hex)!\n%s\n", GetRemoteIP(), nError,
                 static_cast<unsigned>(nError), strerror(nError));
    else
        ShowInfo("No Message received from %s!\n", GetRemoteIP());
    // Marked broken so Disconnect sends no close notice and reads nothing more.
    m_bBroken = true;
    Remove();
}

// Every complete packet is handled in the order it came; a handler may end
// the connection, and then what follows it is not looked at.
void CSvrSocket::HandleReceived()
{
    // Requests wait while a long reply is made: replies never interleave.
    while (!m_bDisconnected && !m_pReply)
    {
        // Only buffered input is held back; while held, OnClockTick skips its other checks until
        // ResumeIfDue serves the packets.
        m_bHeld = m_nHave > 0 && IsPaused();
        if (m_bHeld)
            return;
        // Input of a refused oversized packet is dropped first; Discard returns false until its
        // whole declared length is gone or the connection ended.
        if (m_nDiscard > 0 && !Discard())
            return;
        const int nPacket =
            PacketForm::PacketLength(reinterpret_cast<const unsigned char*>(m_RecvBuf.GetBuf()), m_nHave);
        if (nPacket == PacketForm::kMalformed)
        {
            RejectPacket();
            return;
        }
        if (nPacket > m_RecvBuf.GetLength())
        {
            StartDiscard(nPacket);
            // The next round's Discard drops what of the oversized packet has come so far.
            continue;
        }
        // The header is whole but the body has not all arrived.
        if (nPacket == PacketForm::kNeedMore || nPacket > m_nHave)
        {
            NotePartial();
            return;
        }
        // The handler may end the connection or start a long reply; the loop condition checks
        // both.
        HandleOnePacket(nPacket);
    }
}

void CSvrSocket::HandleOnePacket(int nPacket)
{
    m_Msg.Init();
    m_Msg.ParsePool(m_RecvBuf.GetBuf(), nPacket);
    // The packet leaves the buffer before its handler runs, so only following packets remain
    // whatever the handler does.
    DropFront(nPacket);
    m_tPacketStart = 0;
    // Both timers restart at now for leftover bytes of the next packet, and go to zero when none
    // remain.
    NotePartial();
    ShowPacket("Receive ", GetRemote_b4IP(), &m_Msg);
    if (!m_pCurFolder)
        return;
    // All packets of this answer wait in the queue and leave in one flush from EndGather.
    BeginGather();
    m_pCurFolder->OnProcessCommand(this);
    EndGather();
}

void CSvrSocket::BeginGather() { m_bGathering = true; }

// The packets of one answer wait in the queue until it is whole, and then
// leave together.
void CSvrSocket::EndGather()
{
    m_bGathering = false;
    // A closed connection is not flushed here; Disconnect sends its own last packet.
    if (!m_bDisconnected && !m_Queue.IsEmpty())
        FlushQueue();
}

// A request larger than the receive buffer is never acted on in part: it
// is read away by its declared length and refused.
void CSvrSocket::StartDiscard(int nPacket)
{
    ShowInfo("ReceiveMessage error,too large data package\n");
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_RecvBuf.GetBuf());
    m_Msg.Init();
    // Command, stamp and type are read from header offsets 0, 4 and 8, so the refusal answers the
    // right request.
    m_Msg.m_nCommand = PacketForm::ReadWord(bytes, 0);
    m_Msg.m_nStamp = PacketForm::ReadWord(bytes, 4);
    m_Msg.m_nType = PacketForm::ReadWord(bytes, 8);
    m_nDiscard = nPacket;
    m_nDiscardTotal = nPacket;
}

bool CSvrSocket::Discard()
{
    // Example: 100000 bytes declared, 8192 buffered: 8192 are dropped, 91808 remain and false is
    // returned until more arrive.
    const int nDrop = m_nDiscard < m_nHave ? m_nDiscard : m_nHave;
    DropFront(nDrop);
    m_nDiscard -= nDrop;
    if (m_nDiscard > 0)
        return false;
    ShowInfo("Total received %d bytes\n", m_nDiscardTotal);
    // The refusal comes only after the whole request has been read away.
    ReportFinish(&m_Msg, kTooLargeReply);
    return !m_bDisconnected;
}

void CSvrSocket::DropFront(int n)
{
    char* buf = m_RecvBuf.GetBuf();
    // memmove, since the kept bytes overlap where they move to.
    memmove(buf, buf + n, m_nHave - n);
    m_nHave -= n;
    m_RecvBuf.Zero(m_nHave);
}

// Timestamps are set only when zero, so they mark when the leftover bytes began.
void CSvrSocket::NotePartial()
{
    if (m_nHave == 0)
    {
        m_tPartial = 0;
        m_tPacketStart = 0;
        return;
    }
    const time_t now = time(nullptr);
    if (m_tPartial == 0)
        m_tPartial = now;
    if (m_tPacketStart == 0)
        m_tPacketStart = now;
}

// Two limits: kPacketSeconds for one packet since its first byte came, kPartialSeconds since the
// last new bytes.
bool CSvrSocket::IsPartialOverdue(time_t now)
{
    if (m_tPacketStart != 0 && now - m_tPacketStart >= kPacketSeconds)
    {
        ShowInfo("%s sent one packet for %d seconds, connection dropped\n", GetRemoteIP(),
                 static_cast<int>(kPacketSeconds));
        return true;
    }
    if (m_tPartial == 0 || now - m_tPartial < kPartialSeconds)
        return false;
    // Bytes still waiting to be read mean the agent fell behind, not
    // that the peer stopped in the middle of a request.
    if (!HasUnreadBytes())
        return true;
    // Unread kernel bytes restart the stall clock, giving a full period again.
    m_tPartial = now;
    return false;
}

// The decoder prints why it refuses the bytes; the peer still gets the
// close notice, since its transport works.
void CSvrSocket::RejectPacket()
{
    m_Msg.Init();
    // The whole buffer is parsed only so the decoder reports why it is refused; then the buffer is
    // emptied.
    m_Msg.ParsePool(m_RecvBuf.GetBuf(), m_nHave);
    m_nHave = 0;
    NotePartial();
    // The connection is not marked broken, so Disconnect still sends the close notice.
    Remove();
}

bool CSvrSocket::HasUnreadBytes()
{
    int nWaiting = 0;
    // A failing ioctl counts as nothing waiting.
    return ioctl(GetSd(), FIONREAD, &nWaiting) == 0 && nWaiting > 0;
}

void CSvrSocket::OnClockTick()
{
    const time_t now = time(nullptr);
    // A finished pause is served first, so its packets are handled before the timers judge the
    // connection.
    ResumeIfDue(now);
    // CheckStall returns false when it dropped the connection.
    if (m_bDisconnected || !CheckStall(now) || m_bHeld)
        return;
    if (IsPartialOverdue(now))
    {
        RejectPacket();
        return;
    }
    // KeepAlive returns false when it ended the connection.
    if (!KeepAlive(now))
        return;
    // m_bLoggedOnOnce stays set after logoffs, so only a peer that never logged on is dropped this
    // way.
    if (!m_bLoggedOnOnce && now - m_tAccepted >= kLogonGraceSeconds)
    {
        ShowInfo("%s logged no user on within %d seconds, connection dropped\n", GetRemoteIP(),
                 static_cast<int>(kLogonGraceSeconds));
        Remove();
    }
}

bool CSvrSocket::CheckStall(time_t now)
{
    // A long reply may wait with nothing queued: its next packets are made
    // only once the socket takes more.
    if (!HasPendingOutput() || now - m_tOutputMoved < kStallSeconds)
        return true;
    ShowInfo("%s does not read its replies: none taken for %d seconds, connection dropped\n", GetRemoteIP(),
             static_cast<int>(kStallSeconds));
    // The stalled queue is thrown away and no close notice is tried.
    DropBroken();
    return false;
}

bool CSvrSocket::KeepAlive(time_t now)
{
    // Nothing to check before Init or after the socket is closed.
    if (m_tLastAccess == 0 || GetSd() < 0)
        return true;
    const time_t idle = now - m_tLastAccess;
    if (idle <= kIdleSeconds)
        return true;
    // k counts whole idle periods, one ping each: at 2.5 periods k is 2, and a count of 1 becomes
    // 2 with one ping; passing kMostPings removes the connection.
    const time_t k = idle / kIdleSeconds;
    if (k > m_nIdleCount)
    {
        m_nIdleCount = static_cast<int>(k > kMostPings + 1 ? kMostPings + 1 : k);
        if (m_nIdleCount > kMostPings)
        {
            Remove();
            return false;
        }
        NotifyServer(CMessage::kCmdPing, kPingText);
    }
    // Once idle past kIdleSeconds, every held logon is given back; the connection stays open and
    // its peer must log on again.
    if (!m_LogonList.IsEmpty())
        LogoutAllUsers();
    // The ping itself may have dropped the connection.
    return !m_bDisconnected;
}

// Packets that came while the connection was held are served once the
// pause is over; they were complete, so none of them counts as a stall.
void CSvrSocket::ResumeIfDue(time_t now)
{
    if (!m_bHeld || IsPausedAt(now) || m_bDisconnected)
        return;
    m_bHeld = false;
    m_tPartial = 0;
    m_tPacketStart = 0;
    HandleReceived();
}

bool CSvrSocket::IsPausedAt(time_t now) const
{
    // Paused while either the connection's or the address's guard is, so the longer pause wins.
    return m_Guard.IsPaused(now) || CAddressGuards::Shared().IsPaused(GetRemoteAddress(), now);
}

void CSvrSocket::OnUserAccess(CMessage* pMsg)
{
    const CString& body = pMsg->m_strBody;
    // The body splits at its first blank: "logon 1a 2b@..." gives verb "logon"; with no blank the
    // answer is kNotFound, an unknown verb gets kFunctional.
    const int nBlank = body.FindIndex(' ');
    int nResult = kNotFound;
    if (nBlank >= 0)
    {
        CString verb = body;
        verb.Left(nBlank);
        CString arg = body;
        arg.Mid(nBlank + 1);
        if (verb.EqualByNoCase("user"))
            nResult = AccessUser(arg);
        else if (verb.EqualByNoCase("logon"))
            nResult = AccessLogon(pMsg, arg);
        else if (verb.EqualByNoCase("logoff"))
            nResult = AccessLogoff(arg);
        else
            nResult = kFunctional;
    }
    // Each verb path ends here with one finish packet for the request.
    ReportFinish(pMsg, nResult);
}

int CSvrSocket::AccessUser(const CString& arg)
{
    if (IsBlank(arg))
        return kNotFound;
    // A miss clears the current user as well.
    m_pCurUser = FindLogon(LeadingHex(arg));
    return m_pCurUser ? kFunctional : kAccessDenied;
}

int CSvrSocket::AccessLogon(CMessage* pMsg, const CString& arg)
{
    const int nAt = arg.FindIndex('@');
    // Without '@' no password was tried, so only the connection's guard counts it.
    if (nAt < 0 || IsBlank(arg))
    {
        OnLogonFailure("", false);
        return kNotFound;
    }
    LOGONUSER* pUser = new LOGONUSER;
    const char* rest = nullptr;
    // Example "1a 2b@...": locations 0x1a and 0x2b; the credential is what follows the first '@'.
    pUser->m_dwLocation[0] = LeadingHex(arg, &rest);
    pUser->m_dwLocation[1] = LeadingHex(rest);
    CXCrypt credential;
    if (!credential.DecodeUserProfile(arg.GetBuffer() + nAt + 1))
    {
        delete pUser;
        OnLogonFailure("", false);
        return kNotFound;
    }
    // Any nonzero result is a refused logon, which counts for the address as well.
    if (g_am.LoginUser(credential.m_strUser, credential.m_strPassword, &pUser->m_nUserSSN) != 0)
    {
        delete pUser;
        OnLogonFailure(credential.m_strUser, true);
        return kAccessDenied;
    }
    // The call may replace pUser with an equal logon already held, so the handle sent back is the
    // one kept.
    AddUserToList(&pUser);
    m_pCurUser = pUser;
    m_bLoggedOnOnce = true;
    // A good logon clears the failures of both the connection and its address.
    m_Guard.OnSuccess();
    CAddressGuards::Shared().OnSuccess(GetRemoteAddress());
    pMsg->m_nType = CMessage::kData;
    // The handle goes out as 8 hex digits, the form "user" and "logoff" read back with LeadingHex.
    pMsg->m_strBody.Format("logon %08x", pUser->m_nLogon);
    SendMessage(pMsg);
    return kFunctional;
}

int CSvrSocket::AccessLogoff(const CString& arg)
{
    LOGONUSER* pUser = IsBlank(arg) ? nullptr : FindLogon(LeadingHex(arg));
    if (!pUser)
        return kNotFound;
    if (pUser == m_pCurUser)
        m_pCurUser = nullptr;
    // Taken off the list before LogoutUser deletes it.
    m_LogonList.RemoveAt(m_LogonList.FindIndex(pUser));
    // The logon is freed even when the account manager refuses, which answers kError.
    return LogoutUser(pUser) ? kFunctional : kError;
}

// The connection waits for the longer of its own pause and its address's.
// Only a refused password counts for the address: a damaged credential
// tries none, and the address's pause is there against guessing.
void CSvrSocket::OnLogonFailure(const char* szUser, bool bPasswordTried)
{
    const time_t now = time(nullptr);
    const int nPause = m_Guard.OnFailure(now);
    CAddressGuards& guards = CAddressGuards::Shared();
    const int nAddressPause = bPasswordTried ? guards.OnFailure(GetRemoteAddress(), now) : 0;
    ShowInfo("Failed logon of \"%s\" from %s (%d in a row)\n", szUser, GetRemoteIP(), m_Guard.GetFailures());
    if (nAddressPause > nPause)
        ShowInfo("Requests from %s wait %d seconds (%d failed logons from that address)\n", GetRemoteIP(),
                 nAddressPause, guards.GetFailures(GetRemoteAddress()));
    else if (nPause > 0)
        ShowInfo("Requests from %s wait %d seconds\n", GetRemoteIP(), nPause);
}

bool CSvrSocket::AddUserToList(LOGONUSER** ppUser)
{
    LOGONUSER* pNew = *ppUser;
    for (int i = 1; i <= m_LogonList.GetCount(); ++i)
    {
        LOGONUSER* pHeld = m_LogonList.GetAt(i);
        // An equal logon already held wins: the new one's account logon is returned and freed, and
        // the caller gets the held one.
        if (pHeld->IsSameLogon(*pNew))
        {
            LogoutUser(pNew);
            *ppUser = pHeld;
            return true;
        }
    }
    pNew->m_nLogon = NewLogonHandle();
    m_LogonList.AppendTail(pNew);
    return true;
}

unsigned CSvrSocket::NewLogonHandle()
{
    // Skips 0 and every handle still held, so a handle names one logon on this connection.
    do
        ++m_nLastLogon;
    while (m_nLastLogon == 0 || FindLogon(m_nLastLogon));
    return m_nLastLogon;
}

LOGONUSER* CSvrSocket::FindLogon(unsigned long nLogon)
{
    for (int i = 1; i <= m_LogonList.GetCount(); ++i)
    {
        LOGONUSER* pUser = m_LogonList.GetAt(i);
        if (pUser->m_nLogon == nLogon)
            return pUser;
    }
    return nullptr;
}

bool CSvrSocket::LogoutUser(LOGONUSER* pUser)
{
    // The account manager reports success as 0; the logon is deleted either way.
    const bool bDone = g_am.LogoutUser(pUser->m_nUserSSN) == 0;
    delete pUser;
    return bDone;
}

void CSvrSocket::LogoutAllUsers()
{
    // Cleared first, since it points into the list being emptied.
    m_pCurUser = nullptr;
    while (!m_LogonList.IsEmpty())
    {
        LOGONUSER* pUser = m_LogonList.GetAt(1);
        m_LogonList.RemoveAt(1);
        LogoutUser(pUser);
    }
}

void CSvrSocket::SendMessage(CMessage* pMsg)
{
    pMsg->MakePackage();
    // Traced only when the packet was sent or queued.
    if (Deliver(pMsg->GetBuf(), pMsg->GetLength()))
        ShowPacket("   Send ", GetRemote_b4IP(), pMsg);
}

// Sends at once what the socket takes and queues the rest behind anything
// already waiting, so packets never interleave.
bool CSvrSocket::Deliver(const char* data, int n)
{
    if (m_bBroken)
        return false;
    // Anything queued or being gathered goes behind what waits, keeping packet order.
    if (!m_Queue.IsEmpty() || m_bGathering)
    {
        m_Queue.Append(data, n);
        CheckQueueLimit();
        return !m_bBroken;
    }
    const int nSent = Send(data, n, MSG_NOSIGNAL);
    if (nSent > 0)
        m_tOutputMoved = time(nullptr);
    if (nSent == n)
        return true;
    // Example: 1000 bytes, 600 sent: 400 are queued; a full socket queues all 1000.
    if (nSent > 0 || WouldBlock(nSent))
    {
        const int nTaken = nSent > 0 ? nSent : 0;
        m_Queue.Append(data + nTaken, n - nTaken);
        CheckQueueLimit();
        return !m_bBroken;
    }
    // A send of 0 or an error drops the connection.
    OnSendFailure(nSent);
    return false;
}

void CSvrSocket::CheckQueueLimit()
{
    if (m_Queue.GetLength() <= kMaxQueuedOutput)
        return;
    ShowInfo("%s does not read its replies: more than %d bytes wait, connection dropped\n", GetRemoteIP(),
             static_cast<int>(kMaxQueuedOutput));
    DropBroken();
}

void CSvrSocket::SendPending()
{
    // Flush returns 1 even when the socket filled up again; ContinueReply then adds nothing while
    // the queue stays at or above kReplyLowWater.
    if (!FlushQueue() || !m_pReply)
        return;
    BeginGather();
    ContinueReply();
    EndGather();
    // The requests that waited behind the reply are served now.
    if (!m_pReply)
        HandleReceived();
}

bool CSvrSocket::FlushQueue()
{
    const int nBefore = m_Queue.GetLength();
    // Success does not mean anything went out, so progress is judged by the queue length.
    const int nResult = m_Queue.Flush(*this);
    if (nResult <= 0)
    {
        OnSendFailure(nResult);
        return false;
    }
    if (m_Queue.GetLength() < nBefore)
        m_tOutputMoved = time(nullptr);
    return true;
}

void CSvrSocket::StartReply(const CMessage* pRequest, CReplySource* source)
{
    // Any earlier reply source is freed; the new one's packets carry the request's command and
    // stamp.
    EndReply();
    m_pReply = source;
    m_ReplyMsg.Init();
    m_ReplyMsg.m_nCommand = pRequest->m_nCommand;
    m_ReplyMsg.m_nStamp = pRequest->m_nStamp;
    ContinueReply();
}

void CSvrSocket::ContinueReply()
{
    // At most kReplyBatch packets per call, and only while the queue is short, so a long reply is
    // made as the peer reads it.
    for (int n = 0; m_pReply && n < kReplyBatch && m_Queue.GetLength() < kReplyLowWater; ++n)
    {
        if (m_bBroken || !m_pReply->Next(m_ReplyMsg))
        {
            EndReply();
            return;
        }
        // The loop also stops when a failed send ends the connection, since Disconnect ends the
        // reply.
        const bool bLast = m_ReplyMsg.m_nType == CMessage::kFinish;
        SendMessage(&m_ReplyMsg);
        if (bLast)
            EndReply();
    }
}

void CSvrSocket::EndReply()
{
    delete m_pReply;
    m_pReply = nullptr;
}

void CSvrSocket::OnSendFailure(int nResult)
{
    // errno is saved before ShowInfo can change it.
    const int nError = errno;
    if (nResult == kWrongKind)
        ShowInfo("SendMessage error,CSocket internal error\n");
    else if (nResult == 0)
        ShowInfo("No Message send to %s!\n", GetRemoteIP());
    else
        ShowInfo("To %s Send() return -1 with errno %d(Dec)\t%x(Hex)!\n%s\n", GetRemoteIP(), nError,
                 static_cast<unsigned>(nError), strerror(nError));
    DropBroken();
}

void CSvrSocket::NotifyServer(int nCode, const char* szText)
{
    // A peer that lets notices pile up past kMaxQueuedForNotice is dropped instead of queued
    // further.
    if (m_Queue.GetLength() > kMaxQueuedForNotice)
    {
        ShowInfo("%s does not read its notices: more than %d bytes wait, connection dropped\n", GetRemoteIP(),
                 static_cast<int>(kMaxQueuedForNotice));
        DropBroken();
        return;
    }
    CMessage msg;
    msg.m_nCommand = nCode;
    // The stamp is the current time cut to an int.
    msg.m_nStamp = static_cast<int>(time(nullptr));
    msg.m_nType = CMessage::kNotice;
    msg.m_strBody = szText;
    CLog::ShowMessage("Notify Server:");
    SendMessage(&msg);
}

void CSvrSocket::ReportFinish(CMessage* pMsg, int nCode)
{
    pMsg->MakeFinish(nCode);
    SendMessage(pMsg);
}

void CSvrSocket::DropBroken()
{
    m_Queue.Clear();
    m_bBroken = true;
    Remove();
}

void CSvrSocket::Remove()
{
    if (m_bDisconnected)
        return;
    // The owner removes the connection when there is one; a second call after disconnecting does
    // nothing.
    if (m_pDoc)
        m_pDoc->RemoveServer(this);
    else
        Disconnect();
}

void CSvrSocket::Disconnect()
{
    if (m_bDisconnected)
        return;
    m_bDisconnected = true;
    EndReply();
    if (!IsStream())
        ShowInfo("Disconnect error,we use tcp to exchange data\n");
    if (!m_bBroken)
    {
        // One flush attempt only; whatever the socket does not take then is lost with the close.
        SendMessage(&CloseNotice());
        m_Queue.Flush(*this);
        DrainInput();
    }
    Close();
    ShowInfo("close connection with %s\n", GetRemoteIP());
}

void CSvrSocket::DrainInput()
{
    char scrap[4096];
    int nGot = 0;
    for (int nTotal = 0; nTotal < kDrainLimit; nTotal += nGot)
    {
        // MSG_DONTWAIT keeps the drain from blocking; it ends at the first empty read or error, or
        // after 16 full reads of 4096.
        nGot = Receive(scrap, sizeof scrap, MSG_DONTWAIT);
        if (nGot <= 0)
            return;
    }
}

bool CSvrSocket::IsStream() const
{
    int nType = 0;
    socklen_t nLength = sizeof nType;
    return getsockopt(GetSd(), SOL_SOCKET, SO_TYPE, &nType, &nLength) == 0 && nType == SOCK_STREAM;
}
