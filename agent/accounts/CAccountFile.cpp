/*
 * Reads and writes the account file: a small tag-length-value record codec, a fixed header that
 * locates four sections (digest index, user records, name section, rights section), and stream
 * helpers that walk records without leaving a section. Each open re-reads the header through
 * ReadLayout, so the offset and size members describe the file as of the last open. A change runs
 * BeginUpdate, then steps that each open the growth file through OpenDataBase, then FinishUpdate,
 * which syncs that file and renames it over the account file. Write failures are gathered in
 * m_nUpdateError, so a step that carries on after a failed write still fails the whole change.
 */
#include "CAccountFile.h"

#include "CFile.h"
#include "CLog.h"
#include "CScopedBuf.h"
#include "LittleEndian.h"
#include "StatusWords.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Default path, used whenever m_AccountDataBase is null or empty.
const char CAccountFile::szAccountDataBase[] = "/etc/tavrine/ZELRAID.PWD";
// Null until a caller sets it or InitDataBaseName fills in the default; an empty string also falls
// back to the default.
const char* CAccountFile::m_AccountDataBase = nullptr;
// No hook by default, and Step then does nothing.
void (*CAccountFile::m_pfnStepHook)(const char*) = nullptr;

namespace
{
// The layout of a new file and the growth of each section.
const unsigned long kHeaderArea = 48;
// New files put the index here, past the header area.
const unsigned long kIndexOffset = 64;
// Room added to the index on creation and on each enlargement: 256 bytes hold 16 slots of kSlot
// bytes.
const unsigned long kIndexGrowth = 256;
// Room added to the user section on creation and on each enlargement.
const unsigned long kUserGrowth = 16384;
// Room added to the name section on creation and on each enlargement.
const unsigned long kNameGrowth = 800;
// Size of a new file's rights section, sub-header and list together.
const unsigned long kNewRightSize = 640;
// The name list starts this far into its section, past the sub-header that holds the list's
// offset.
const unsigned long kNameListSkip = 32;
// ReadLayout refuses a name section smaller than this, and a name list that starts inside it.
const unsigned long kNameSubHeader = 16;
// The rights list starts this far into its section, past the sub-header with the sealed
// administrator password.
const unsigned long kRightListSkip = 128;

// The number of bytes a length needs beyond the first header byte.
unsigned long LengthBytes(unsigned long length)
{
    // Counts the shifts by 8 bits that empty the length: 127 gives 1, 300 gives 2 (300>>8 is 1,
    // then 0), 65536 gives 3, and 0 gives 0.
    unsigned long n = 0;
    for (; length; length >>= 8)
        ++n;
    return n;
}
} // namespace

// ---- The record codec -------------------------------------------------

unsigned long CAccountFile::ASN1HeaderLength(tagSTREAMBUF value)
{
    // Short form for lengths under 128: tag plus one length byte. Longer lengths add a count byte
    // and the length's own bytes, so 300 needs 2+2 = 4 bytes.
    return value.length < 128 ? 2 : 2 + LengthBytes(value.length);
}

// Writes only the header; out must already have room for it, and the content is left to the
// caller. For length 300 the bytes after the tag are 0x82, 0x01, 0x2C: the byte count with bit 7
// set, then the length, most significant byte first.
long CAccountFile::ASN1EncodeLength(tagSTREAMBUF& out, ASN1 record)
{
    unsigned long header = ASN1HeaderLength(record.value);
    if (!out.data || out.length < header)
        return E_INVALIDARG;
    out.data[0] = record.tag;
    if (header == 2)
    {
        out.data[1] = static_cast<unsigned char>(record.value.length);
        return S_OK;
    }
    unsigned long n = header - 2;
    out.data[1] = static_cast<unsigned char>(0x80 | n);
    for (unsigned long i = 0; i < n; ++i)
        out.data[2 + i] = static_cast<unsigned char>(record.value.length >> (8 * (n - 1 - i)));
    return S_OK;
}

// Sizes the whole encoding first, fills one new buffer record by record, and only then frees what
// out held and hands it the new buffer, so a failed allocation leaves out as it was. A record with
// empty content gets its header only.
long CAccountFile::ASN1EncodeRecord(tagSTREAMBUF& out, ASN1* records, unsigned long count)
{
    unsigned long total = 0;
    for (unsigned long i = 0; i < count; ++i)
        total += ASN1HeaderLength(records[i].value) + records[i].value.length;
    CScopedBuf encoded;
    encoded.Get().length = uint32_t(total);
    if (total > 0xFFFFFFFFul || AllocStreamBuf(encoded) != 0)
        return E_OUTOFMEMORY;
    unsigned char* at = encoded.Data();
    for (unsigned long i = 0; i < count; ++i)
    {
        tagSTREAMBUF header{uint32_t(ASN1HeaderLength(records[i].value)), at};
        ASN1EncodeLength(header, records[i]);
        at += header.length;
        if (records[i].value.length)
            memcpy(at, records[i].value.data, records[i].value.length);
        at += records[i].value.length;
    }
    FreeStreamBuf(out);
    out = encoded.Detach();
    return S_OK;
}

// Walks records from position 0, header then content; the returned records point into in, so in
// must outlive them. Stopping at the end of in with fewer than count records is still success.
// Long lengths may use 1 to 4 bytes; 0x80 with no length bytes is refused.
long CAccountFile::ASN1ParseRecord(tagSTREAMBUF in, ASN1* out, unsigned long count,
                                   unsigned long* parsed)
{
    if (!in.data)
        return E_INVALIDARG;
    unsigned long pos = 0, found = 0;
    for (; found < count && pos < in.length; ++found)
    {
        unsigned long left = in.length - pos;
        if (left < 2)
            return E_INVALIDARG;
        const unsigned char* at = in.data + pos;
        unsigned long length = at[1], header = 2;
        if (length >= 128)
        {
            unsigned long n = length & 0x7F;
            if (n < 1 || n > 4 || left < 2 + n)
                return E_INVALIDARG;
            length = 0;
            for (unsigned long i = 0; i < n; ++i)
                length = length << 8 | at[2 + i];
            header = 2 + n;
        }
        // left is at least header here, since both forms checked it, so the subtraction cannot
        // wrap.
        if (length > left - header)
            return E_INVALIDARG;
        out[found].tag = at[0];
        out[found].value = tagSTREAMBUF{uint32_t(length), const_cast<unsigned char*>(at) + header};
        pos += header + length;
    }
    if (parsed)
        *parsed = found;
    return S_OK;
}

// Bytes after the count-th record are ignored, because ASN1ParseRecord stops once it has found
// count records.
long CAccountFile::ParseExactly(tagSTREAMBUF in, ASN1* out, unsigned long count, unsigned char tag)
{
    unsigned long parsed = 0;
    long status = ASN1ParseRecord(in, out, count, &parsed);
    if (status != S_OK || parsed != count)
        return E_FAIL;
    for (unsigned long i = 0; i < count; ++i)
        if (out[i].tag != tag)
            return E_FAIL;
    return S_OK;
}

long CAccountFile::EncodeOne(tagSTREAMBUF& out, unsigned char tag, tagSTREAMBUF value)
{
    ASN1 record{tag, value};
    return ASN1EncodeRecord(out, &record, 1);
}

// ---- The file ---------------------------------------------------------

void CAccountFile::InitDataBaseName()
{
    // Runs before every use of the path, so a path set by a caller before the first operation is
    // kept.
    if (!m_AccountDataBase || !*m_AccountDataBase)
        m_AccountDataBase = szAccountDataBase;
}

// During a change every read and write goes to the growth file, so each step sees what the earlier
// steps wrote.
const char* CAccountFile::DataBasePath() const
{
    return m_bInUpdate ? m_strWorkPath.GetBuffer() : m_AccountDataBase;
}

// Only the growth file is ever written; the account file itself is only
// read, and opened for reading only.
FILE* CAccountFile::OpenDataBase()
{
    InitDataBaseName();
    FILE* fp = fopen(DataBasePath(), m_bInUpdate ? "r+" : "r");
    if (!fp)
    {
        if (m_bInUpdate)
            NoteUpdateError();
        else
            ShowInfo("Can not open the account file %s: %s\n", DataBasePath(), strerror(errno));
        return nullptr;
    }
    // Refreshes every offset and size member; callers seek by them right after the open.
    if (ReadLayout(fp) != S_OK)
    {
        fprintf(stderr, "Error when open database: %s is not a valid account file\n", DataBasePath());
        fclose(fp);
        return nullptr;
    }
    return fp;
}

// A growth file that does not close may have lost what was written to it;
// the account file itself is only read.
bool CAccountFile::CloseDataBase(FILE* fp)
{
    // A failed close outside a change shows only in the return value.
    const bool closed = fclose(fp) == 0;
    if (!closed && m_bInUpdate)
        NoteUpdateError();
    return closed;
}

// Header layout: byte 0 the version tag, byte 1 the length 4, bytes 2 to 5 the version; byte 6 the
// count tag, byte 7 the length 4, bytes 8 to 11 the user count; bytes 16 to 31 the index, user,
// name and rights offsets, all little-endian. Each section runs to the next one's offset, the
// rights section to the end of the file, and the name and rights sections each open with the
// 4-byte offset of their list.
long CAccountFile::ReadLayout(FILE* fp)
{
    struct stat info;
    unsigned char head[32];
    // The size cap keeps every offset within the range of long, which fseek takes.
    if (fstat(fileno(fp), &info) != 0 || info.st_size < long(kHeaderArea) || info.st_size > 0x7FFFFFFF ||
        fseek(fp, 0, SEEK_SET) != 0 || Read(head, sizeof head, fp) != long(sizeof head))
        return E_FAIL;
    m_nFileSize = static_cast<unsigned long>(info.st_size);
    if (head[0] != kTagVersion || head[1] != 4 || head[6] != kTagCount || head[7] != 4)
        return E_FAIL;
    m_nVersion = GetLE32(head + 2);
    m_nUserCount = GetLE32(head + 8);
    m_nIndexOffset = GetLE32(head + 16);
    m_nUserOffset = GetLE32(head + 20);
    m_nNameOffset = GetLE32(head + 24);
    m_nRightOffset = GetLE32(head + 28);
    if (m_nVersion != kVersion)
        return E_FAIL;
    // Every offset, size and count is checked against the file itself, so no
    // later read can leave its section.
    if (m_nIndexOffset < kHeaderArea || m_nUserOffset < m_nIndexOffset || m_nNameOffset < m_nUserOffset ||
        m_nRightOffset < m_nNameOffset || m_nRightOffset + kRightSubHeader > m_nFileSize)
        return E_FAIL;
    m_nIndexSize = m_nUserOffset - m_nIndexOffset;
    m_nUserSize = m_nNameOffset - m_nUserOffset;
    m_nNameSize = m_nRightOffset - m_nNameOffset;
    m_nRightSize = m_nFileSize - m_nRightOffset;
    // Bounds the count by the slots the index can hold, so reading count slots never leaves the
    // index.
    if (m_nNameSize < kNameSubHeader || m_nUserCount > m_nIndexSize / kSlot)
        return E_FAIL;
    unsigned char word[4];
    if (fseek(fp, long(m_nNameOffset), SEEK_SET) != 0 || Read(word, 4, fp) != 4)
        return E_FAIL;
    m_nNameListOffset = GetLE32(word);
    if (fseek(fp, long(m_nRightOffset), SEEK_SET) != 0 || Read(word, 4, fp) != 4)
        return E_FAIL;
    m_nRightListOffset = GetLE32(word);
    // Each list must start past its sub-header and inside its own section.
    if (m_nNameListOffset < m_nNameOffset + kNameSubHeader || m_nNameListOffset > m_nRightOffset ||
        m_nRightListOffset < m_nRightOffset + kRightSubHeader || m_nRightListOffset > m_nFileSize)
        return E_FAIL;
    m_nNameListCapacity = m_nRightOffset - m_nNameListOffset;
    m_nRightListCapacity = m_nFileSize - m_nRightListOffset;
    return S_OK;
}

// Builds the whole file in memory and writes it at once. Users start at 64+256 = 320, names at
// 320+16384 = 16704, rights at 16704+800 = 17504, and the size is 17504+640 = 18144; the name list
// sits at 16736 and the rights list at 17632. The count is 0 and both lists are zero bytes, which
// ChangeList does not read while the count is 0.
long CAccountFile::CreateNewStorage()
{
    const unsigned long userOffset = kIndexOffset + kIndexGrowth;
    const unsigned long nameOffset = userOffset + kUserGrowth;
    const unsigned long rightOffset = nameOffset + kNameGrowth;
    const unsigned long size = rightOffset + kNewRightSize;
    CScopedBuf image;
    image.Get().length = uint32_t(size);
    if (AllocStreamBuf(image) != 0)
        return E_OUTOFMEMORY;
    unsigned char* p = image.Data();
    memset(p, 0, size);
    p[0] = kTagVersion;
    p[1] = 4;
    PutLE32(p + 2, kVersion);
    p[6] = kTagCount;
    p[7] = 4;
    PutLE32(p + 16, uint32_t(kIndexOffset));
    PutLE32(p + 20, uint32_t(userOffset));
    PutLE32(p + 24, uint32_t(nameOffset));
    PutLE32(p + 28, uint32_t(rightOffset));
    PutLE32(p + nameOffset, uint32_t(nameOffset + kNameListSkip));
    PutLE32(p + rightOffset, uint32_t(rightOffset + kRightListSkip));
    // Only BeginUpdate calls this, after setting m_bInUpdate, so the path is the growth file's;
    // O_TRUNC drops anything left there and O_NOFOLLOW refuses a symbolic link in its place.
    int fd = open(DataBasePath(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    bool written = fd >= 0 && CFile::WriteAll(fd, p, size);
    if (!written)
        NoteUpdateError();
    // A failed close is also noted, since written bytes may be lost then.
    if (fd >= 0 && close(fd) != 0)
    {
        NoteUpdateError();
        written = false;
    }
    return written ? S_OK : E_FAIL;
}

// Flushing after each write makes a failure show here, at the write that caused it, rather than at
// close.
long CAccountFile::Write(const void* buffer, unsigned long count, FILE* fp)
{
    if (CFile::WriteAll(fp, buffer, count) && fflush(fp) == 0)
        return long(count);
    NoteUpdateError();
    return -1;
}

// Returns the bytes read, which is short at end of file or on error; callers compare it with
// count.
long CAccountFile::Read(void* buffer, unsigned long count, FILE* fp)
{
    return long(fread(buffer, 1, count, fp));
}

// Reads a header at the current position and leaves the stream at its content. limit is an
// absolute file offset that the header and content must end at or before: a 2-byte header at 100
// with limit 110 allows content of up to 8 bytes.
long CAccountFile::DecodeASN1Length(FILE* fp, unsigned long* length, unsigned char* tag,
                                    unsigned long limit)
{
    long start = ftell(fp);
    unsigned char header[6];
    if (start < 0 || Read(header, 2, fp) != 2)
        return E_FAIL;
    unsigned long value = header[1], size = 2;
    if (value >= 128)
    {
        unsigned long n = value & 0x7F;
        if (n < 1 || n > 4 || Read(header + 2, n, fp) != long(n))
            return E_FAIL;
        value = 0;
        for (unsigned long i = 0; i < n; ++i)
            value = value << 8 | header[2 + i];
        size += n;
    }
    // Written as a subtraction so a large value cannot wrap the sum.
    if (static_cast<unsigned long>(start) + size > limit || value > limit - static_cast<unsigned long>(start) - size)
        return E_FAIL;
    *length = value;
    if (tag)
        *tag = header[0];
    return S_OK;
}

// record's old value is freed only after the new content was read whole, so on failure it keeps
// what it had.
long CAccountFile::ReadASN1Record(ASN1& record, FILE* fp, unsigned long limit)
{
    unsigned long length = 0;
    unsigned char tag = 0;
    long status = DecodeASN1Length(fp, &length, &tag, limit);
    if (status != S_OK)
        return status;
    CScopedBuf content;
    content.Get().length = uint32_t(length);
    if (AllocStreamBuf(content) != 0)
        return E_OUTOFMEMORY;
    if (Read(content.Data(), length, fp) != long(length))
        return E_FAIL;
    FreeStreamBuf(record.value);
    record.tag = tag;
    record.value = content.Detach();
    return S_OK;
}

long CAccountFile::WriteASN1Record(ASN1 record, FILE* fp)
{
    CScopedBuf encoded;
    long status = ASN1EncodeRecord(encoded, &record, 1);
    if (status == S_OK && Write(encoded.Data(), encoded.Length(), fp) != long(encoded.Length()))
        status = E_FAIL;
    return status;
}

// Leaves the stream at the start of record number skip counted from offset, skip 0 meaning offset
// itself; every skipped header is held to limit, so a damaged length cannot carry the stream out
// of its section.
long CAccountFile::SetASN1Point(unsigned long offset, unsigned long skip, FILE* fp, unsigned long limit)
{
    if (fseek(fp, long(offset), SEEK_SET) != 0)
        return E_FAIL;
    for (unsigned long i = 0; i < skip; ++i)
    {
        unsigned long length = 0;
        if (DecodeASN1Length(fp, &length, nullptr, limit) != S_OK || fseek(fp, long(length), SEEK_CUR) != 0)
            return E_FAIL;
    }
    return S_OK;
}

// ---- The growth file --------------------------------------------------

void CAccountFile::Step(const char* name)
{
    if (m_pfnStepHook)
        m_pfnStepHook(name);
}

// A fresh change sets m_bInUpdate before creating, because CreateNewStorage opens DataBasePath;
// any other change copies the account file byte for byte and sets m_bInUpdate only once the copy
// is whole.
long CAccountFile::BeginUpdate(bool fresh)
{
    InitDataBaseName();
    m_nUpdateError = 0;
    // The growth file: the live path with its last letter replaced by "_".
    m_strWorkPath = m_AccountDataBase;
    m_strWorkPath.Left(m_strWorkPath.GetLength() - 1);
    m_strWorkPath += "_";
    if (fresh)
    {
        m_bInUpdate = true;
        return CreateNewStorage();
    }
    int from = open(m_AccountDataBase, O_RDONLY | O_CLOEXEC);
    if (from < 0)
    {
        ShowInfo("Can not open the account file %s: %s\n", m_AccountDataBase, strerror(errno));
        return E_FAIL;
    }
    bool copied = CopyToWorkFile(from);
    close(from);
    if (copied)
    {
        m_bInUpdate = true;
        return S_OK;
    }
    // A partial copy is removed; EndUpdate shows the noted error and clears it.
    unlink(m_strWorkPath);
    return EndUpdate(E_FAIL, false);
}

// Copies in 4096-byte chunks until read returns 0; a read error or a failed write ends the loop
// and is noted.
bool CAccountFile::CopyToWorkFile(int from)
{
    int to = open(m_strWorkPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool copied = to >= 0;
    char chunk[4096];
    for (ssize_t n; copied && (n = read(from, chunk, sizeof chunk)) != 0;)
        copied = n > 0 && CFile::WriteAll(to, chunk, size_t(n));
    if (!copied)
        NoteUpdateError();
    if (to >= 0 && close(to) != 0)
    {
        NoteUpdateError();
        copied = false;
    }
    return copied;
}

// Keeps only the first error, since later failures often follow from it; EIO is used when errno is
// 0 so a failure is never recorded as 0.
void CAccountFile::NoteUpdateError()
{
    if (!m_nUpdateError)
        m_nUpdateError = errno ? errno : EIO;
}

// The growth file was written through streams now closed; its bytes reach
// the disk through a descriptor of its own.
bool CAccountFile::SyncWorkFile()
{
    int fd = open(m_strWorkPath, O_RDONLY | O_CLOEXEC);
    bool synced = fd >= 0 && fsync(fd) == 0;
    if (!synced)
        NoteUpdateError();
    if (fd >= 0)
        close(fd);
    return synced;
}

// A write that failed anywhere in the change fails it, even where the step
// that made it went on.
long CAccountFile::FinishUpdate(long status)
{
    // m_bInUpdate is cleared first so any later open goes to the account file. Then a noted error
    // fails the change, the growth file is synced, the commit hook runs, and the rename replaces
    // the account file in one step. Any failure before the rename removes the growth file and
    // leaves the account file as it was.
    m_bInUpdate = false;
    if (m_nUpdateError)
        status = E_FAIL;
    if (status == S_OK && !SyncWorkFile())
        status = E_FAIL;
    if (status == S_OK)
        Step("commit");
    if (status == S_OK && rename(m_strWorkPath, m_AccountDataBase) != 0)
    {
        NoteUpdateError();
        status = E_FAIL;
    }
    if (status != S_OK)
    {
        unlink(m_strWorkPath);
        return EndUpdate(status, false);
    }
    // The rename itself must be durable too: until it is, the change may
    // not be kept, and is not taken as made.
    if (!CFile::SyncDirectoryOf(m_AccountDataBase))
    {
        NoteUpdateError();
        return EndUpdate(E_FAIL, true);
    }
    return EndUpdate(S_OK, true);
}

// Tells, in one line, of a change that a failed write stopped.
long CAccountFile::EndUpdate(long status, bool inPlace)
{
    // inPlace tells whether the rename took place, which picks the message; with no noted error
    // nothing is shown. The error is cleared for the next change.
    if (m_nUpdateError && inPlace)
        ShowInfo("The account file %s was changed, but the change may not be kept: %s\n", m_AccountDataBase,
                 strerror(m_nUpdateError));
    else if (m_nUpdateError)
        ShowInfo("Can not change the account file %s: %s; it is left as it was\n", m_AccountDataBase,
                 strerror(m_nUpdateError));
    m_nUpdateError = 0;
    return status;
}

// ---- Sections ---------------------------------------------------------

long CAccountFile::WriteHashIndex(unsigned char* digest, unsigned long index)
{
    // Appending at m_nUserCount does not raise the count; IncreaseUserCount does that as a later
    // step. A full index is enlarged first: a new file holds 16 slots, so with 16 users the next
    // append grows the file.
    FILE* fp = OpenDataBase();
    if (!fp)
        return E_FAIL;
    if (index == kAppend)
        index = m_nUserCount;
    // index may equal the count, an append, but not exceed it.
    long status = index > m_nUserCount ? E_INVALIDARG : S_OK;
    if (status == S_OK && index == m_nUserCount && m_nIndexSize / kSlot <= m_nUserCount)
        status = EnlargeDataBaseCapacity(fp);
    if (status == S_OK &&
        (fseek(fp, long(m_nIndexOffset + kSlot * index), SEEK_SET) != 0 || Write(digest, kSlot, fp) != long(kSlot)))
        status = E_FAIL;
    CloseDataBase(fp);
    return status;
}

// Reads record number index and splits it into kUserParts parts, which point into record.value;
// the caller frees record.value. A record of another tag or part count is told as damage.
long CAccountFile::ReadUserRecord(FILE* fp, unsigned long index, ASN1& record, ASN1* parts)
{
    unsigned long end = m_nUserOffset + m_nUserSize;
    long status = index < m_nUserCount ? SetASN1Point(m_nUserOffset, index, fp, end) : E_FAIL;
    if (status == S_OK)
        status = ReadASN1Record(record, fp, end);
    if (status == S_OK && (record.tag != kTagUser || ParseExactly(record.value, parts, kUserParts, kTagPart) != S_OK))
        status = E_FAIL;
    if (status != S_OK && index < m_nUserCount)
        TellDamage("user record");
    return status;
}

void CAccountFile::TellDamage(const char* part) const
{
    ShowInfo("Account file %s: its %s is damaged; the file is left as it is\n", DataBasePath(), part);
}

// Reads the first count records in order, each owning its content and left unsplit.
long CAccountFile::ReadUserTable(FILE* fp, ASN1* table, unsigned long count)
{
    unsigned long end = m_nUserOffset + m_nUserSize;
    long status = SetASN1Point(m_nUserOffset, 0, fp, end);
    for (unsigned long i = 0; status == S_OK && i < count; ++i)
    {
        status = ReadASN1Record(table[i], fp, end);
        if (status == S_OK && table[i].tag != kTagUser)
            status = E_FAIL;
    }
    return status;
}

// Changes the count in memory and writes it into the header's count field; a decrease at 0 fails
// without writing.
long CAccountFile::IncreaseUserCount(bool up)
{
    FILE* fp = OpenDataBase();
    if (!fp)
        return E_FAIL;
    long status = up || m_nUserCount > 0 ? S_OK : E_FAIL;
    unsigned char count[4];
    if (status == S_OK)
    {
        m_nUserCount = up ? m_nUserCount + 1 : m_nUserCount - 1;
        PutLE32(count, uint32_t(m_nUserCount));
    }
    // The version record is 6 bytes; the count follows its 2-byte header.
    if (status == S_OK && (fseek(fp, 8, SEEK_SET) != 0 || Write(count, 4, fp) != 4))
        status = E_FAIL;
    CloseDataBase(fp);
    return status;
}

// Rebuilds the whole file in memory with the index, user and name sections grown and both lists
// moved past fixed sub-header room. From a new file: users at 64+256+256 = 576, names at
// 576+16384+16384 = 33344, rights at 33344+800+800 = 34944, the name list at 33376, the rights
// list at 35072, and its 512 bytes make 35584.
long CAccountFile::EnlargeDataBaseCapacity(FILE* fp)
{
    // Only the growth file is ever enlarged, so it can be rebuilt in place:
    // the account file stays whole until the growth file replaces it.
    CScopedBuf old, grown;
    old.Get().length = uint32_t(m_nFileSize);
    if (AllocStreamBuf(old) != 0)
        return E_OUTOFMEMORY;
    if (fseek(fp, 0, SEEK_SET) != 0 || Read(old.Data(), m_nFileSize, fp) != long(m_nFileSize))
        return E_FAIL;
    unsigned long user = m_nIndexOffset + m_nIndexSize + kIndexGrowth;
    unsigned long name = user + m_nUserSize + kUserGrowth;
    unsigned long right = name + m_nNameSize + kNameGrowth;
    unsigned long nameList = name + kNameListSkip;
    unsigned long rightList = right + kRightListSkip;
    unsigned long tail = m_nFileSize - m_nRightListOffset;
    grown.Get().length = uint32_t(rightList + tail);
    if (AllocStreamBuf(grown) != 0)
        return E_OUTOFMEMORY;
    unsigned char* p = grown.Data();
    const unsigned char* q = old.Data();
    memset(p, 0, grown.Length());
    // The first 16 bytes hold the version and count records.
    memcpy(p, q, 16);
    PutLE32(p + 16, uint32_t(m_nIndexOffset));
    PutLE32(p + 20, uint32_t(user));
    PutLE32(p + 24, uint32_t(name));
    PutLE32(p + 28, uint32_t(right));
    memcpy(p + m_nIndexOffset, q + m_nIndexOffset, m_nIndexSize);
    memcpy(p + user, q + m_nUserOffset, m_nUserSize);
    PutLE32(p + name, uint32_t(nameList));
    // Only the list's bytes, up to the old rights section, are carried over from the name section.
    memcpy(p + nameList, q + m_nNameListOffset, m_nNameListCapacity);
    // The rights sub-header, with the sealed administrator password, is kept; only its list offset
    // is rewritten.
    memcpy(p + right, q + m_nRightOffset, kRightSubHeader);
    PutLE32(p + right, uint32_t(rightList));
    memcpy(p + rightList, q + m_nRightListOffset, tail);
    if (fseek(fp, 0, SEEK_SET) != 0 || Write(p, grown.Length(), fp) != long(grown.Length()))
        return E_FAIL;
    Step("enlarge");
    // Re-reading the layout from the written stream updates every offset member, so the caller's
    // next seek uses the grown positions.
    return ReadLayout(fp);
}
