/*
 * Wraps one IPv4 socket descriptor that Socket(type) makes either stream (TCP) or datagram (UDP),
 * and the calls check that kind. Listen, Accept and Connect throw CException on a UDP socket,
 * Send, SendParts and Receive return kWrongKind on one, and SendTo and ReceiveFrom return
 * kWrongKind on a TCP socket. Socket must come before Bind, Listen, Accept or Connect. Every
 * descriptor taken goes through Adopt, which closes the one held before and raises the static
 * high-water mark shared by all instances. Failures either throw, return errno, or return -1 with
 * errno set, depending on the call.
 */
#include "CSocket.h"

#include "CException.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

// Highest descriptor any CSocket has taken; NoteDescriptor only raises it and Close never lowers
// it.
int CSocket::m_nMaxSd = 0;

namespace
{
// Fills `addr` from a strict dotted-quad text; host names are not resolved.
bool MakeAddress(sockaddr_in& addr, const char* address, int port)
{
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // The port is cut to 16 bits, so 70000 becomes 4464 (70000 - 65536).
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A null or non-dotted-quad address returns false, though family and port are already filled
    // in.
    return address && inet_pton(AF_INET, address, &addr.sin_addr) == 1;
}

// A negative length would reach the kernel as a huge size_t and let it read
// or write far beyond the caller's buffer.
bool ValidLength(int len)
{
    if (len >= 0)
        return true;
    errno = EINVAL;
    return false;
}

bool LookUpHostAddress(in_addr& out)
{
    // gethostname may fill the whole buffer without a terminating NUL.
    char name[256];
    if (gethostname(name, sizeof(name) - 1) != 0)
        return false;
    name[sizeof(name) - 1] = '\0';
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    // Only the first IPv4 result is used; it is copied out before the list is freed.
    out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}
}

CSocket::CSocket()
{
    memset(&m_LocalAddr, 0, sizeof(m_LocalAddr));
    memset(&m_RemoteAddr, 0, sizeof(m_RemoteAddr));
}

CSocket::~CSocket() { Close(); }

void CSocket::NoteDescriptor(int sd)
{
    if (sd > m_nMaxSd)
        m_nMaxSd = sd;
}

void CSocket::Adopt(int sd)
{
    // Closing first means a reused CSocket does not leak the descriptor it held; Socket and Accept
    // both take theirs through here.
    Close();
    m_sd = sd;
    m_bClosed = false;
    NoteDescriptor(sd);
}

void CSocket::Socket(int type)
{
    // Every type other than SOCK_DGRAM counts as TCP for the kind checks.
    m_bTcp = type != SOCK_DGRAM;
    int sd = socket(AF_INET, type, 0);
    if (sd < 0)
    {
        // The object is left closed, with no old descriptor, when the exception leaves.
        Close();
        throw CException("Create a socket description error");
    }
    Adopt(sd);
}

int CSocket::Bind(int port)
{
    memset(&m_LocalAddr, 0, sizeof(m_LocalAddr));
    m_LocalAddr.sin_family = AF_INET;
    // Binds to every local address; Bind reports errno instead of throwing, with 0 for success.
    m_LocalAddr.sin_addr.s_addr = htonl(INADDR_ANY);
    m_LocalAddr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(m_sd, reinterpret_cast<const sockaddr*>(&m_LocalAddr), sizeof(m_LocalAddr)) != 0)
        return errno;
    return 0;
}

void CSocket::Listen(int backlog)
{
    if (!m_bTcp)
        throw CException("Using UDP,but you want to listen");
    if (listen(m_sd, backlog) != 0)
        throw CException("Listen error");
}

void CSocket::Accept(CSocket& client)
{
    if (!m_bTcp)
        throw CException("Using UDP,but you want to accept");
    sockaddr_in remote;
    memset(&remote, 0, sizeof(remote));
    socklen_t len = sizeof(remote);
    int sd = accept(m_sd, reinterpret_cast<sockaddr*>(&remote), &len);
    if (sd < 0)
        throw CException("Accept error");
    // The client's own previous descriptor is closed by Adopt, and only its remote address is
    // recorded here.
    client.Adopt(sd);
    client.m_bTcp = true;
    client.m_RemoteAddr = remote;
}

bool CSocket::Connect(const char* address, int port)
{
    if (!m_bTcp)
        throw CException("Using UDP,but you want to connect");
    sockaddr_in addr;
    if (!MakeAddress(addr, address, port))
        return false;
    return connect(m_sd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
}

void CSocket::Close()
{
    // Close can be called again safely: the destructor calls it after any explicit Close.
    if (!m_bClosed && m_sd >= 0)
        close(m_sd);
    m_bClosed = true;
    m_sd = -1;
}

int CSocket::Send(const void* data, int len, int flags)
{
    if (!m_bTcp)
        return kWrongKind;
    if (!ValidLength(len))
        return -1;
    return static_cast<int>(send(m_sd, data, len, flags));
}

int CSocket::SendParts(const iovec* parts, int count, int flags)
{
    if (!m_bTcp)
        return kWrongKind;
    // No address is given, so the parts go to the connected peer as one message.
    msghdr message = {};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = static_cast<size_t>(count);
    return static_cast<int>(sendmsg(m_sd, &message, flags));
}

int CSocket::Receive(void* buf, int size, int flags)
{
    if (!m_bTcp)
        return kWrongKind;
    if (!ValidLength(size))
        return -1;
    return static_cast<int>(recv(m_sd, buf, size, flags));
}

int CSocket::SendTo(const void* data, int len, const char* address, int port, int flags)
{
    if (m_bTcp)
        return kWrongKind;
    sockaddr_in addr;
    if (!ValidLength(len))
        return -1;
    // A malformed address is reported with EINVAL, the same way as a bad length.
    if (!MakeAddress(addr, address, port))
    {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(
        sendto(m_sd, data, len, flags, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)));
}

int CSocket::ReceiveFrom(void* buf, int size, CString& address, int& port, int flags)
{
    if (m_bTcp)
        return kWrongKind;
    if (!ValidLength(size))
        return -1;
    sockaddr_in from;
    memset(&from, 0, sizeof(from));
    socklen_t len = sizeof(from);
    int got = static_cast<int>(recvfrom(m_sd, buf, size, flags, reinterpret_cast<sockaddr*>(&from), &len));
    if (got < 0)
        return got;
    char text[INET_ADDRSTRLEN];
    // Address and port are only set when something was received; an address inet_ntop cannot
    // format becomes empty.
    address = inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text)) ? text : "";
    port = ntohs(from.sin_port);
    return got;
}

bool CSocket::SetNonBlocking()
{
    const int flags = fcntl(m_sd, F_GETFL);
    return flags >= 0 && fcntl(m_sd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool CSocket::WouldBlock(int result)
{
    // EINTR counts too, so a caller retries an interrupted call just like one that would block.
    return result == -1 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

void CSocket::SetSockOpt(int option, const void* value, int len, int level)
{
    // A negative length is refused before the cast to socklen_t, where it would turn into a large
    // size.
    if (len < 0 || setsockopt(m_sd, level, option, value, static_cast<socklen_t>(len)) != 0)
        throw CException("SetSockOpt error");
}

void CSocket::GetSockOpt(int option, void* value, int* len, int level)
{
    if (!len || *len < 0)
        throw CException("SetSockOpt error");
    // On the way in *len is the size of the buffer; on the way out it is the size getsockopt
    // filled.
    socklen_t size = static_cast<socklen_t>(*len);
    if (getsockopt(m_sd, level, option, value, &size) != 0)
        throw CException("SetSockOpt error");
    *len = static_cast<int>(size);
}

// inet_ntoa hands back a static buffer that the next call overwrites.
const char* CSocket::GetRemoteIP() { return inet_ntoa(m_RemoteAddr.sin_addr); }

int CSocket::GetRemote_b4IP() { return static_cast<int>(ntohl(m_RemoteAddr.sin_addr.s_addr) & 0xFF); }

const char* CSocket::GetLocalIP()
{
    in_addr host;
    // The host name's first IPv4 address is preferred; otherwise the bound address, which Bind
    // sets to 0.0.0.0.
    if (LookUpHostAddress(host))
        return inet_ntoa(host);
    return inet_ntoa(m_LocalAddr.sin_addr);
}
