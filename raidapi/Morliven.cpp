/*
 * Binds each adapter object to a RAID driver reached through one shared device node, found by
 * reading the driver's major number from "/proc/devices". OpenMorliven keeps one descriptor per
 * object, and MorlivenIoControl issues each ioctl, retrying once after a reopen when the driver
 * reports it is gone. Initialize and UpdateMorlivenInfo copy the driver's array, adapter and disk
 * tables into ArrayDef, TavrineAdapter and blkDisk. GetArray, GetController, GetChannel and the
 * GetDiskBlock overloads only read those copies, so they reflect the last refresh. Setting, rate,
 * enclosure and battery queries each go through Request. FLAG_NO_DRIVER and UNKNOWN_COUNT mark
 * copies that are not to be trusted.
 */
#include "Morliven.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kProcDevices[] = "/proc/devices";
// The node is shared by every program using the library; OpenNode remakes it whenever it is
// missing or does not match the driver.
const char kDeviceNode[] = "/dev/zeldev";
const char kDriverName[] = "zel_st";
const mode_t kNodeMode = 0x61A4; // block special, 0644

// "/proc/devices" lines are read into a buffer of this size; the major
// number must sit in the first kNumberBuffer - 1 characters of its line.
const int kLineBuffer = 100;
const int kNumberBuffer = 10;
// AscToInt parses only this many characters of the text before the driver name. For the line "254
// zel_st" the buffer holds "254 ", and the first three characters give 254.
const int kMajorDigits = 3;
// AscToInt rejects any text it would have to copy at this length or longer.
const int kWorkBuffer = 50;

// CheckVersion and IsValid take these together as the oldest accepted driver, version 1.11.
const UINT kMinMajor = 1;
const UINT kMinMinor = 11;
// Returned by most queries when the driver cannot be reached; also used as an "unset" byte in
// request frames.
const UCHAR kNoAnswer = 255;
const ULONG kBiosMemRange = 0xFFFF;
const USHORT kDeviceIdQV7K = 0x6621;
const USHORT kDeviceIdQ150 = 0x6622;
// FillGeometry uses the 48-bit capacity only when both of these bits are set.
const USHORT kLba48Bits = (1 << 14) | (1 << 10);
// Cylinder counts above this are recomputed from the capacity in FillGeometry.
const ULONG kMaxChsCylinders = 16382;

// Statuses that UpdateArrayStatus treats as a maintenance in progress, tracking their array and
// percentage.
bool IsActivity(int status)
{
    return status == AS_ENGINE_REBUILD || status == AS_REBUILD || status == AS_SYNC ||
           status == AS_EXPAND || status == AS_RAID5_INIT;
}

// Copies a driver text of a fixed width and guarantees its terminator.
void CopyText(char* dest, const void* src, size_t width)
{
    // The source must hold at least width - 1 bytes; the last byte of dest is always the
    // terminator.
    memcpy(dest, src, width - 1);
    dest[width - 1] = '\0';
}

// Disk-table entries of the adapters the driver reports; never more than
// the table holds, whatever the driver's count.
ULONG DiskSlots(ULONG adapters)
{
    // A count of UNKNOWN_COUNT from the driver is capped like any other count, so it yields the
    // whole table rather than an overflowing product.
    return (adapters < ULONG(MAX_ADAPTERS) ? adapters : ULONG(MAX_ADAPTERS)) * DISKS_PER_ADAPTER;
}

// An entry counts when it has any of the bits in `bit`, not necessarily all of them.
int BitCount(const block* blocks, int n, BoOL bit)
{
    int count = 0;
    for (int i = 0; i < n; i++)
        if (blocks[i].blFlag & bit)
            count++;
    return count;
}
} // namespace

// Both objects are built before main, so each one queries the driver during static initialization
// through its constructor's call to Initialize.
Morliven mvs[MAX_ADAPTERS] = {Morliven(0), Morliven(1)};
Morliven* theMorliven = nullptr;

// The notification copy starts zeroed, which is what GetLastNotifyData returns before the first
// notification arrives.
Morliven::Morliven(int adapterid) : AdapterId(adapterid), m_hDriver(-1), m_driverDev(0)
{
    memset(&m_mvNotification, 0, sizeof(m_mvNotification));
    m_percentage = 0;
    m_bUtilityStop = 1;
    m_prilangid = 0;
    m_sublangid = 0;
    m_bError = 0;
    Initialize();
}

Morliven::~Morliven()
{
    // Runs before ForgetDriver, and ForgetDriver closes the kept descriptor, which CloseMorliven
    // never does.
    ExitInstance();
    ForgetDriver();
    theMorlivenIsExit = 0;
}

// Empties every cache and sets each count to unknown, then opens the driver. Without a driver it
// sets FLAG_NO_DRIVER and returns 0 with the caches empty. Otherwise it reads arrays, adapter
// records and the disk table, each retried once. Adapter records are read before CheckError, which
// uses them through GetDiskBlock.
ULONG Morliven::Initialize()
{
    m_ulFlag = 0;
    m_hUtilityThread = 0;
    m_errno = 0;
    theMorlivenIsExit = 1;
    memset(ArrayDef, 0, sizeof(ArrayDef));
    memset(TavrineAdapter, 0, sizeof(TavrineAdapter));
    memset(blkDisk, 0, sizeof(blkDisk));
    memset(blkDisk2, 0, sizeof(blkDisk2));
    memset(m_as, 0, sizeof(m_as));
    // The three count getters report 0 while a count is still UNKNOWN_COUNT.
    NumOfArray = UNKNOWN_COUNT;
    NumOfController = UNKNOWN_COUNT;
    NumOfDiskBlock = UNKNOWN_COUNT;
    // -1 means no array is under maintenance; UpdateArrayStatus sets and clears it.
    m_iMaintArray = -1;
    m_iMaintActivity = 0;
    // The enclosure caches start unknown whether or not the driver answers.
    for (int a = 0; a < MAX_ADAPTERS; a++)
        for (int d = 0; d < DISKS_PER_ADAPTER; d++)
        {
            m_EncType[a][d] = -1;
            m_EncPowerStatus[a][d] = -1;
        }
    HANDLE h = OpenMorliven();
    if (h == -1)
    {
        m_ulFlag |= FLAG_NO_DRIVER;
        return 0;
    }
    // GetArrays takes this adapter's slice of the driver's array table; a second attempt follows
    // only when the first answer is unknown.
    NumOfArray = RetryUnknown(&Morliven::GetArrays, h);
    NumOfController = RetryUnknown(&Morliven::GetControllers, h);
    NumOfDiskBlock = RetryUnknown(&Morliven::GetDiskBlocks, h);
    // The kept descriptor stays open for later requests; only the object's destructor or a failed
    // reopen closes it.
    CloseMorliven(h);
    CheckError();
    return 1;
}

// Calls the reader at most twice and returns the second answer as it is, even when that answer is
// UNKNOWN_COUNT again.
ULONG Morliven::RetryUnknown(ULONG (Morliven::*reader)(HANDLE), HANDLE h)
{
    ULONG n = (this->*reader)(h);
    return n == UNKNOWN_COUNT ? (this->*reader)(h) : n;
}

ULONG Morliven::ExitInstance()
{
    StopUtility();
    return 1;
}

BOOL Morliven::StopUtility()
{
    return 1;
}

// Driver requests and the slicing of the driver's tables, such as the channel split in
// ReadDiskBlocks, handle only these two ids.
bool Morliven::IsKnownAdapter() const
{
    return AdapterId == 0 || AdapterId == 1;
}

// The driver's major number from its "/proc/devices" line, or -1.  A line
// too long for the line buffer, or one whose name sits beyond the number
// buffer, cannot be the driver's.
static int FindDriverMajor()
{
    // Reads character by character into a fixed line buffer, so it never depends on how long a
    // line is.
    FILE* f = fopen(kProcDevices, "r");
    if (!f)
        return -1;
    char line[kLineBuffer];
    int len = 0;
    bool overlong = false;
    const char* found = nullptr;
    for (;;)
    {
        int c = fgetc(f);
        // fgetc returns a byte of 0xFF as 255, distinct from EOF, and the loop treats such a byte
        // as the end of the file too.
        bool end = c == EOF || c == 0xFF;
        if (end || c == '\n')
        {
            line[len] = '\0';
            // A line cut short by the buffer is never searched, because its stored part might not
            // be what the line really says.
            if (!overlong)
                found = strstr(line, kDriverName);
            if (found || end)
                break;
            len = 0;
            overlong = false;
            continue;
        }
        // At most 99 characters are kept, which leaves room for the terminator; any further
        // characters only mark the line as overlong.
        if (len < kLineBuffer - 1)
            line[len++] = static_cast<char>(c);
        else
            overlong = true;
    }
    int major = -1;
    // The name must start within the first nine characters. For "254 zel_st", found - line is 4,
    // so "254 " is copied and parsed.
    if (found && found - line < kNumberBuffer)
    {
        char number[kNumberBuffer];
        memcpy(number, line, found - line);
        number[found - line] = '\0';
        major = Morliven::AscToInt(number, kMajorDigits);
    }
    fclose(f);
    return major;
}

// Whether the device node is the driver's: a block special file of the
// driver's device number with the permissions 0644.
static bool NodeIsRight(dev_t dev)
{
    // lstat does not follow a symbolic link, so a link at the node's path never counts as right.
    // st_mode is compared whole, so the file type and every permission bit must match.
    struct stat st;
    return lstat(kDeviceNode, &st) == 0 && st.st_mode == kNodeMode && st.st_rdev == dev;
}

// Makes the node beside its place and renames it in.  The name never
// stands empty, so another program's open at the same moment finds a
// node, and a right node is only ever replaced by another right one.
static void PutNode(dev_t dev)
{
    // Room for the node path, a dot and any pid printed as a long in decimal.
    char aside[sizeof(kDeviceNode) + 24];
    snprintf(aside, sizeof(aside), "%s.%ld", kDeviceNode, static_cast<long>(getpid()));
    unlink(aside); // left behind by an earlier program of this number
    // If mknod fails, the existing node is left as it is, and the open in OpenNode then succeeds
    // or fails on that node.
    if (mknod(aside, kNodeMode, dev) != 0)
        return;
    // Whatever the file-creation mask took from the permissions.
    if (chmod(aside, kNodeMode & 07777) != 0 || rename(aside, kDeviceNode) != 0)
        unlink(aside);
}

// A fresh descriptor of the driver's node, mending the node first when it
// is missing or wrong; -1 without a driver.
static HANDLE OpenNode(dev_t* dev)
{
    int major = FindDriverMajor();
    // A missing driver, an unparsable number and a major of 0 all count as no driver. Otherwise
    // the device number is the major shifted left eight bits with a minor of zero, for example 254
    // becomes 65024.
    if (major <= 0)
        return -1;
    *dev = static_cast<dev_t>(static_cast<int64_t>(static_cast<int32_t>(major << 8)));
    // Every program that uses the library shares the node: it is made only
    // when it is missing or wrong.
    if (!NodeIsRight(*dev))
        PutNode(*dev);
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    int fd = open(kDeviceNode, O_RDWR | O_CLOEXEC);
    if (fd < 0)
    {
        printf("Fail to open Morliven card!!!\n");
        return -1;
    }
    return fd;
}

// The descriptor is kept between calls, since reading "/proc/devices" and
// opening the node cost several times a request.  A look at the node
// stays on every call, so a node removed or changed under a running
// program is still made right at once.
HANDLE Morliven::OpenMorliven()
{
    // Unknown adapter ids never open or keep a descriptor.
    if (!IsKnownAdapter())
        return -1;
    // The kept descriptor is reused only while the node still has the device number recorded when
    // it was opened.
    if (m_hDriver != -1 && NodeIsRight(m_driverDev))
        return m_hDriver;
    // A failed reopen closes the kept descriptor, so the next call starts from nothing and returns
    // -1 now.
    if (ReopenDriver() == -1)
        ForgetDriver();
    return m_hDriver;
}

// Looks for the driver anew and puts a fresh descriptor under the kept
// one's number, so a caller that holds the number goes on with the new one.
HANDLE Morliven::ReopenDriver()
{
    dev_t dev = 0;
    HANDLE fd = OpenNode(&dev);
    if (fd == -1)
    {
        m_driverDev = 0; // no node matches: the next open looks again
        return -1;
    }
    // With nothing kept, the fresh descriptor simply becomes the kept one.
    if (m_hDriver == -1)
        m_hDriver = fd;
    else if (dup2(fd, m_hDriver) == m_hDriver)
        close(fd);
    else
    {
        close(m_hDriver);
        m_hDriver = fd;
    }
    // OpenMorliven compares the node against this number before it reuses the descriptor.
    m_driverDev = dev;
    return m_hDriver;
}

// True only when a reopen failed while the old descriptor stayed open, as after a failed retry in
// MorlivenIoControl. Request then reports the driver as lost.
bool Morliven::DriverLost() const
{
    return m_hDriver != -1 && m_driverDev == 0;
}

void Morliven::ForgetDriver()
{
    if (m_hDriver != -1)
        close(m_hDriver);
    m_hDriver = -1;
    m_driverDev = 0;
}

// A driver that went away (or came back as another device) answers the
// kept descriptor with one of these; any other failure is the request's.
static bool DriverGone(int err)
{
    // Only these two errors trigger the reopen and retry in MorlivenIoControl.
    return err == ENXIO || err == ENODEV;
}

// Returns the ioctl's own result: 0 or more on success, -1 on failure, and 0 without any request
// for a handle of -1. The retry happens once, and only for the kept descriptor.
BOOL Morliven::MorlivenIoControl(HANDLE h, INT Request, LPVOID SrbBuffer)
{
    if (h == -1)
        return 0;
    int r = ioctl(h, static_cast<unsigned long>(Request), SrbBuffer);
    // errno is read straight after the ioctl, before any other call could change it. The retry
    // reuses h because ReopenDriver put the new node under that same number.
    if (r == -1 && h == m_hDriver && DriverGone(errno) && ReopenDriver() == h)
        r = ioctl(h, static_cast<unsigned long>(Request), SrbBuffer);
    return r;
}

// The kept descriptor stays open; only one a caller opened itself closes.
BOOL Morliven::CloseMorliven(HANDLE h)
{
    // For the kept descriptor this returns 0 without closing it.
    return h == m_hDriver ? 0 : close(h);
}

// Opens, issues one ioctl, stores its result in *result if given, and closes. It returns false
// when no driver opens or the driver was lost during the retry. Callers preset their frames, often
// with RC_PRESET, so an untouched frame can be recognized.
bool Morliven::Request(INT code, void* frame, int* result)
{
    HANDLE h = OpenMorliven();
    if (h == -1)
        return false;
    int r = MorlivenIoControl(h, code, frame);
    if (result)
        *result = r;
    CloseMorliven(h);
    return !DriverLost();
}

// Looks for the driver anew rather than trusting the kept descriptor: a
// program asks this when it selects an adapter.
UINT Morliven::IsValid(char* strErr)
{
    // Forces a fresh search for the driver even when a descriptor is kept. On success m_errno
    // keeps its earlier value, so a version mismatch found by CheckVersion is still reported.
    // strErr is written only for the two known errors.
    HANDLE h = IsKnownAdapter() ? ReopenDriver() : -1;
    if (h == -1)
    {
        ForgetDriver();
        m_errno = ERR_DRIVER_NOT_FOUND;
    }
    if (m_errno == ERR_VERSION_MISMATCH)
    {
        sprintf(strErr, "This version of Orbelle utility require driver version %i.%i ", kMinMajor, kMinMinor);
        strcat(strErr, "or later.");
    }
    else if (m_errno == ERR_DRIVER_NOT_FOUND)
        strcpy(strErr, "Morliven controller or driver not found.");
    return m_errno;
}

UINT Morliven::CheckVersion(HANDLE h)
{
    // If the answer still holds the preset value, the driver did not fill the frame. Example:
    // 0x000B0001 gives major 1 and minor 11.
    StructNUMBER n = {RC_PRESET};
    MorlivenIoControl(h, IOCTL_VERSION, &n);
    if (n.number == RC_PRESET)
        return m_errno = ERR_DRIVER_NOT_FOUND;
    UINT major = n.number & 0xFFFF;
    UINT minor = (n.number >> 16) & 0xFF;
    // 1.10 is refused, while 1.11 and 2.0 are accepted. The result is stored in m_errno, which
    // IsValid reports.
    bool recent = major > kMinMajor || (major == kMinMajor && minor >= kMinMinor);
    return m_errno = recent ? 0 : ERR_VERSION_MISMATCH;
}

BOOL Morliven::GetDriverVersion(char* version, char* timestamp)
{
    // Both texts stay "UNKNOWN" when the driver cannot be reached or reports an empty length.
    strcpy(version, "UNKNOWN");
    strcpy(timestamp, "UNKNOWN");
    // Zeroed so that the driver never mistakes it for the all-ones word of
    // the version check.
    StrDriverVersion v;
    memset(&v, 0, sizeof(v));
    if (!Request(IOCTL_VERSION, &v, nullptr))
        return 0;
    if (v.version_length == 0 || v.timestamp_length == 0)
        return 0;
    // Lengths are capped at VERSION_TEXT_LENGTH, so each caller's buffer needs VERSION_TEXT_LENGTH
    // + 1 bytes for the terminator written below.
    ULONG vl = v.version_length < VERSION_TEXT_LENGTH ? v.version_length : VERSION_TEXT_LENGTH;
    ULONG tl = v.timestamp_length < VERSION_TEXT_LENGTH ? v.timestamp_length : VERSION_TEXT_LENGTH;
    // Terminated here: a version shorter than "UNKNOWN" would otherwise
    // keep that word's tail.
    memcpy(version, v.version, vl);
    version[vl] = '\0';
    memcpy(timestamp, v.timestamp, tl);
    timestamp[tl] = '\0';
    return 1;
}

// A negative length parses the whole string. Only digits are accepted: empty text gives 0, "254"
// gives 254, and "25x" or any value above 2147483647 gives -1.
int Morliven::AscToInt(const char* buff, int length)
{
    size_t n = strnlen(buff, kWorkBuffer);
    if (length >= 0 && static_cast<size_t>(length) < n)
        n = length;
    if (n >= static_cast<size_t>(kWorkBuffer))
        return -1;
    char work[kWorkBuffer];
    memcpy(work, buff, n);
    work[n] = '\0';
    unsigned long value = 0;
    for (size_t i = 0; i < n; i++)
    {
        if (work[i] < '0' || work[i] > '9')
            return -1;
        value = value * 10 + (work[i] - '0');
        // Stops as soon as the value passes the int range, so the unsigned long never grows
        // further.
        if (value > 0x7FFFFFFF)
            return -1;
    }
    return static_cast<int>(value);
}

// The driver's frame holds the arrays of every adapter; this copies the slice of this adapter,
// starting at AdapterId * ARRAYS_PER_ADAPTER. On a failed answer ArrayDef keeps its old contents
// and the count is unknown.
ULONG Morliven::GetArrays(HANDLE h)
{
    if (!IsKnownAdapter())
        return UNKNOWN_COUNT;
    IOCTL_ARRAYS_FRAME f;
    memset(&f, 0, sizeof(f));
    MorlivenIoControl(h, IOCTL_GET_ARRAYS, &f);
    if (f.ReturnCode != RC_DONE)
        return UNKNOWN_COUNT;
    memcpy(ArrayDef, &f.Arrays[AdapterId * ARRAYS_PER_ADAPTER], sizeof(ArrayDef));
    ULONG count = 0;
    for (const array& a : ArrayDef)
        if (a.blFlag & ARRAY_DEFINED)
            count++;
    return count;
}

ULONG Morliven::GetNumOfController(HANDLE h)
{
    // Preset to zero, so an unreachable driver yields 0 adapters rather than UNKNOWN_COUNT; only
    // the driver itself can report unknown.
    StructNUMBER n = {0};
    MorlivenIoControl(h, IOCTL_NUM_CONTROLLER, &n);
    return n.number;
}

ULONG Morliven::GetControllers(HANDLE h)
{
    ULONG n = GetNumOfController(h);
    return n == UNKNOWN_COUNT ? n : ReadControllers(h, n);
}

// The records of the n adapters the driver counted.
ULONG Morliven::ReadControllers(HANDLE h, ULONG n)
{
    // Every record asked for is stored, even one whose return code is not RC_CONTROLLER, but only
    // those with that code are counted. At most MAX_ADAPTERS are read, whatever n is.
    ULONG count = 0;
    for (ULONG i = 0; i < n && i < MAX_ADAPTERS; i++)
    {
        IOCTL_CONTROLLER_FRAME f;
        memset(&f, 0, sizeof(f));
        f.Adapterindex = i;
        MorlivenIoControl(h, IOCTL_GET_CONTROLLER, &f);
        TavrineAdapter[i] = f.Adapter;
        if (f.ReturnCode == RC_CONTROLLER)
            count++;
    }
    return count;
}

ULONG Morliven::GetDiskBlocks(HANDLE h)
{
    // Makes two requests, the disk table and then the adapter count, and hands both to
    // ReadDiskBlocks.
    IOCTL_DISKBLOCKS_FRAME f;
    memset(&f, 0, sizeof(f));
    MorlivenIoControl(h, IOCTL_GET_DISKBLOCKS, &f);
    return ReadDiskBlocks(f, GetNumOfController(h));
}

// The disk table from the driver's answer, of the adapters it counted.
ULONG Morliven::ReadDiskBlocks(IOCTL_DISKBLOCKS_FRAME& f, ULONG adapters)
{
    // Present bits are cleared first, so a failed answer leaves the table listing no disks while
    // other fields keep their old values.
    for (block& b : blkDisk)
        b.blFlag &= ~BLK_PRESENT;
    if (adapters == UNKNOWN_COUNT || f.ReturnCode != RC_DISKBLOCKS)
        return UNKNOWN_COUNT;
    ULONG n = DiskSlots(adapters);
    for (ULONG i = 0; i < n; i++)
    {
        // A reference into the frame, so the masking below also changes the driver's answer held
        // in f.
        block& b = f.Blocks[i];
        // Adapter 0 keeps disks on channels below CHANNELS_PER_ADAPTER and adapter 1 keeps those
        // at or above it; the others stay in the table but are marked absent.
        bool other = (AdapterId == 0 && b.bCh >= CHANNELS_PER_ADAPTER) ||
                     (AdapterId == 1 && b.bCh < CHANNELS_PER_ADAPTER);
        if (other)
            b.blFlag &= ~BLK_PRESENT;
        blkDisk[i] = b;
    }
    // Counts over the whole table; entries past n were only stripped of their present bit above.
    return BitCount(blkDisk, MAX_DISKS, BLK_PRESENT);
}

ULONG Morliven::GetNumOfArray()
{
    // No driver or an unknown count reads as 0 here, unlike the HANDLE overloads below.
    return (m_ulFlag & FLAG_NO_DRIVER) || NumOfArray == UNKNOWN_COUNT ? 0 : NumOfArray;
}

ULONG Morliven::GetNumOfController()
{
    return (m_ulFlag & FLAG_NO_DRIVER) || NumOfController == UNKNOWN_COUNT ? 0 : NumOfController;
}

ULONG Morliven::GetNumOfDiskBlock()
{
    return (m_ulFlag & FLAG_NO_DRIVER) || NumOfDiskBlock == UNKNOWN_COUNT ? 0 : NumOfDiskBlock;
}

// With a handle it re-reads the driver. Without one it counts the cached arrays, or returns
// UNKNOWN_COUNT when there is no driver.
ULONG Morliven::GetNumOfArray(HANDLE h)
{
    if (h != -1)
        return GetArrays(h);
    if (m_ulFlag & FLAG_NO_DRIVER)
        return UNKNOWN_COUNT;
    ULONG count = 0;
    for (const array& a : ArrayDef)
        if (a.blFlag & ARRAY_DEFINED)
            count++;
    return count;
}

ULONG Morliven::GetNumOfDiskBlock(HANDLE h)
{
    if (h != -1)
        return GetDiskBlocks(h);
    if (m_ulFlag & FLAG_NO_DRIVER)
        return UNKNOWN_COUNT;
    return BitCount(blkDisk, MAX_DISKS, BLK_PRESENT);
}

// Mirroring with a width of 4 or more is reported as striped mirroring: width 2 gives MIRROR_ARRAY
// and width 4 gives STRIPMIRROR_ARRAY.
static RAID_TYPE RaidType(const array& a)
{
    switch (a.blRAID)
    {
    case RAID_STRIPING:
        return STRIP_ARRAY;
    case RAID_MIRRORING:
        return a.bWidth < 4 ? MIRROR_ARRAY : STRIPMIRROR_ARRAY;
    case RAID_PARITY:
        return PARITY_ARRAY;
    case RAID_DISTRIBUTED_PARITY:
        return PARITYDISTRIBUTED_ARRAY;
    case RAID_SPANNING:
        return SPAN_ARRAY;
    case RAID_JBOD:
        return JBOD_ARRAY;
    default:
        return UNKNOWN_ARRAY;
    }
}

// Reads only the cached ArrayDef. info is zeroed first, so a refused index returns 0 with an empty
// record.
ULONG Morliven::GetArray(ULONG index, tagARRAYINFO* info)
{
    memset(info, 0, sizeof(*info));
    if ((m_ulFlag & FLAG_NO_DRIVER) || index >= ARRAYS_PER_ADAPTER)
        return 0;
    const array& a = ArrayDef[index];
    // Only members that are both valid and online are copied, packed from slot 0. NumberDisks
    // counts them, so member numbers in info follow this packed order.
    for (const strm& s : a.Strm)
        if ((s.blFlag & (STRM_VALID | STRM_ONLINE)) == (STRM_VALID | STRM_ONLINE))
            info->Strm[info->NumberDisks++] = s;
    CopyText(info->Name, a.Name, sizeof(info->Name));
    // Online only when every bit of ARRAY_ONLINE is set.
    info->Status = (a.blFlag & ARRAY_ONLINE) == ARRAY_ONLINE ? ARRAY_STATUS_ONLINE : ARRAY_STATUS_OFFLINE;
    info->RAID = RaidType(a);
    info->blFlag = a.blFlag;
    info->bWidth = a.bWidth;
    info->bLogicalWidth = a.bLogicalWidth;
    info->hStripeBlockSize = a.hStripeBlockSize;
    // The stored geometry values are highest indexes, hence the + 1. The size is their product in
    // 32 bits: hCyl 1023, bHd 15 and bSctr 63 give 1024 * 16 * 63 = 1,032,192.
    info->NumberOfCylinders = static_cast<USHORT>(a.hCyl + 1);
    info->NumberOfHeads = static_cast<USHORT>(a.bHd + 1);
    info->SectorsPerTrack = a.bSctr;
    info->ulSize = static_cast<UINT64>(static_cast<uint32_t>(info->NumberOfCylinders) * info->NumberOfHeads *
                                       info->SectorsPerTrack);
    return 1;
}

// Writes the indexes of the defined arrays to the front of ids, which needs room for
// ARRAYS_PER_ADAPTER entries. The number written is not returned; GetNumOfArray gives it.
ULONG Morliven::GetArrayId(int* ids)
{
    int n = 0;
    for (int i = 0; i < ARRAYS_PER_ADAPTER; i++)
        if (ArrayDef[i].blFlag & ARRAY_DEFINED)
            ids[n++] = i;
    return 1;
}

// Reads only the cached adapter records. The name counts from 1, so index 0 is "Morliven 1".
ULONG Morliven::GetController(ULONG index, tagCONTROLLERINFO* info)
{
    memset(info, 0, sizeof(*info));
    if (NumOfController == UNKNOWN_COUNT || index >= NumOfController || index >= MAX_ADAPTERS)
        return 0;
    const _HW_ADAPTER_EXTENSION& a = TavrineAdapter[index];
    snprintf(info->Name, sizeof(info->Name), "Morliven %i", static_cast<int>(index + 1));
    info->NumberChannels = a.NumberChannels;
    info->BusMasterBase = a.BusMasterBase;
    info->IRQ = a.InterruptLine;
    info->SlotNumber = a.lSlotNum;
    info->BIOSMemStart = a.ExpansionROM;
    info->BIOSMemRange = kBiosMemRange;
    return 1;
}

// Describes a channel of this object's own adapter from its cached record. The name is " "
// followed by the 1-based channel, for example " 1" for channel 0.
ULONG Morliven::GetChannel(ULONG channel, tagCHANNELINFO* info)
{
    memset(info, 0, sizeof(*info));
    if (NumOfController == UNKNOWN_COUNT || !IsKnownAdapter() || static_cast<ULONG>(AdapterId) >= NumOfController ||
        channel >= CHANNELS_PER_ADAPTER || (m_ulFlag & FLAG_NO_DRIVER))
        return 0;
    const _HW_ADAPTER_EXTENSION& a = TavrineAdapter[AdapterId];
    snprintf(info->Name, sizeof(info->Name), "%s %ld", "", static_cast<long>(channel + 1));
    // Each channel has two device slots, so channel 1 checks slots 2 and 3.
    info->NumberDisks = (a.DevicePresent[channel * 2] != 0) + (a.DevicePresent[channel * 2 + 1] != 0);
    info->Status = info->NumberDisks ? CHANNEL_STATUS_DISKS : CHANNEL_STATUS_EMPTY;
    // The record holds the register blocks of two channels; the others
    // share the last one.
    ULONG block = channel < 2 ? channel : 1;
    info->BaseIoAddress1 = a.BaseIoAddress1[block];
    info->BaseIoAddress2 = a.BaseIoAddress2[block];
    info->LogicalChannelNumber = channel;
    return 1;
}

// The disk table numbers channels across adapters; this sums the channel counts of the adapters
// before `adapter`. If adapter 0 has 4 channels, adapter 1 starts at 4.
ULONG Morliven::GlobalChannelBase(ULONG adapter) const
{
    ULONG base = 0;
    for (ULONG i = 0; i < adapter; i++)
        base += TavrineAdapter[i].NumberChannels;
    return base;
}

// Returns the first present entry on that channel whose low ID bit equals the device, or -1 if
// none.
int Morliven::FindDiskIndex(ULONG globalChannel, ULONG device) const
{
    for (int i = 0; i < MAX_DISKS; i++)
    {
        const block& b = blkDisk[i];
        if ((b.blFlag & BLK_PRESENT) && b.bCh == globalChannel && (b.bID & 1U) == device)
            return i;
    }
    return -1;
}

// The first member slot in any array that names this disk wins. A slot without STRM_VALID still
// counts when the disk itself is not present and usable.
void Morliven::FindMembership(int disk, tagDISKBLOCKINFO* info) const
{
    const BoOL usable = BLK_PRESENT | BLK_USABLE;
    bool diskUsable = (blkDisk[disk].blFlag & usable) == usable;
    for (int a = 0; a < ARRAYS_PER_ADAPTER; a++)
        for (const strm& s : ArrayDef[a].Strm)
            if (s.blFlag && s.bIndex == disk && ((s.blFlag & STRM_VALID) || !diskUsable))
            {
                info->bArray = static_cast<BYTE>(a);
                info->bStrmFlag = s.blFlag;
                return;
            }
    info->bArray = DISK_NO_ARRAY;
    info->bStrmFlag = 0;
}

// Cylinder counts above 16382 are recomputed from the capacity when heads and sectors are nonzero.
// A capacity of 312,581,808 with 16 heads and 63 sectors gives 310,101 cylinders, and wSize
// becomes 312,581,808.
static void FillGeometry(const _IDENTIFY_DATA2& id, tagDISKBLOCKINFO* info)
{
    ULONG cyls = id.cyls;
    ULONG heads = id.heads;
    ULONG sectors = id.sectors;
    if (cyls > kMaxChsCylinders && heads && sectors)
    {
        // The 48-bit capacity is built from its two lowest 16-bit words only.
        ULONG capacity = (id.UDMACommandSupport2 & kLba48Bits) == kLba48Bits
                             ? id.max_48LBA[0] | (static_cast<ULONG>(id.max_48LBA[1]) << 16)
                             : id.lba_capacity;
        cyls = capacity / heads / sectors;
    }
    info->NumberOfCylinders = cyls;
    info->NumberOfHeads = static_cast<USHORT>(heads);
    info->SectorsPerTrack = static_cast<USHORT>(sectors);
    info->wSize = static_cast<UINT64>(sectors * heads * cyls);
}

// The multiword mode stays 0 from the caller's memset when neither bit is set. UDMAMode is the
// highest set bit from 13 down to 9, minus 8: bit 13 gives 5, bit 9 gives 1, and none gives 0.
static void FillTransfer(const _IDENTIFY_DATA2& id, tagDISKBLOCKINFO* info)
{
    if (id.dma_mword & (1 << 10))
        info->DmaCycleTimingMode = 2;
    else if (id.dma_mword & (1 << 9))
        info->DmaCycleTimingMode = 1;
    info->UDMAMode = 0;
    for (int bit = 13; bit >= 9; bit--)
        if (id.dma_ultra & (1 << bit))
        {
            info->UDMAMode = static_cast<USHORT>(bit - 8);
            break;
        }
    info->Capabilities = id.capability;
    info->ValidBit = id.field_valid;
}

// THIS_ADAPTER selects this object's adapter. The name comes from the cached identify data even
// when no table entry matches, in which case the call returns 0 with only the name filled. Status
// follows three flags: present and usable is free, and adding member makes it a member; anything
// else is unusable.
ULONG Morliven::GetDiskBlock(ULONG channel, ULONG device, tagDISKBLOCKINFO* info, ULONG adapter)
{
    if (adapter == THIS_ADAPTER)
        adapter = static_cast<ULONG>(AdapterId);
    memset(info, 0, sizeof(*info));
    if ((m_ulFlag & FLAG_NO_DRIVER) || NumOfController == UNKNOWN_COUNT || adapter >= NumOfController ||
        adapter >= MAX_ADAPTERS || channel >= CHANNELS_PER_ADAPTER || device >= 2)
        return 0;
    const _IDENTIFY_DATA2& id = TavrineAdapter[adapter].IdentifyData[channel * 2 + device];
    memcpy(info->Name, id.model, sizeof(info->Name));
    // Exchanges each byte pair of the copied model, so "iDks" becomes "Disk".
    SwapEndianStr(info->Name, sizeof(info->Name));
    // The field has no room for a terminator after a full-width model.
    info->Name[sizeof(info->Name) - 1] = '\0';
    // Trims trailing spaces and terminators back to the last visible character.
    for (int i = sizeof(info->Name) - 2; i >= 0 && (info->Name[i] == ' ' || info->Name[i] == '\0'); i--)
        info->Name[i] = '\0';
    // blkDisk numbers channels across adapters, so the adapter-local channel is shifted by the
    // channel counts before it.
    int disk = FindDiskIndex(GlobalChannelBase(adapter) + channel, device);
    if (disk < 0)
        return 0;
    FindMembership(disk, info);
    info->bBlkFlag = blkDisk[disk].blFlag;
    BoOL f = info->bBlkFlag & (BLK_PRESENT | BLK_USABLE | BLK_MEMBER);
    if (f == (BLK_PRESENT | BLK_USABLE))
        info->Status = DISK_STATUS_FREE;
    else if (f == (BLK_PRESENT | BLK_USABLE | BLK_MEMBER))
        info->Status = DISK_STATUS_MEMBER;
    else
        info->Status = DISK_STATUS_UNUSABLE;
    FillGeometry(id, info);
    FillTransfer(id, info);
    info->bAdapter = static_cast<BYTE>(adapter);
    info->bCh = static_cast<BYTE>(channel);
    info->bID = static_cast<BYTE>(device);
    return 1;
}

// Converts the table's global channel back to an adapter and local channel by subtracting each
// adapter's count. With 4 channels on adapter 0, bCh 5 becomes adapter 1, channel 1.
ULONG Morliven::GetDiskBlock(ULONG index, tagDISKBLOCKINFO* info)
{
    memset(info, 0, sizeof(*info));
    if (NumOfController == UNKNOWN_COUNT || index >= MAX_DISKS || !(blkDisk[index].blFlag & BLK_PRESENT))
        return 0;
    ULONG channel = blkDisk[index].bCh;
    for (ULONG a = 0; a < NumOfController && a < MAX_ADAPTERS; a++)
    {
        if (channel < TavrineAdapter[a].NumberChannels)
            return GetDiskBlock(channel, blkDisk[index].bID & 1U, info, a);
        channel -= TavrineAdapter[a].NumberChannels;
    }
    return 0;
}

ULONG Morliven::GetDiskBlock(ULONG arrayIndex, ULONG member, tagDISKBLOCKINFO* info)
{
    memset(info, 0, sizeof(*info));
    if ((m_ulFlag & FLAG_NO_DRIVER) || arrayIndex >= ARRAYS_PER_ADAPTER || member >= MAX_MEMBERS)
        return 0;
    tagARRAYINFO ai;
    GetArray(arrayIndex, &ai);
    const strm& slot = ai.Strm[member];
    if (!(slot.blFlag & STRM_MISSING) && member < ai.NumberDisks)
        return GetDiskBlock(slot.bIndex, info);
    // The result is ignored because Status and Name are overwritten next.
    GetDiskBlock(slot.bIndex, info);
    info->Status = DISK_STATUS_UNUSABLE;
    strcpy(info->Name, "???");
    return 0;
}

// The text lives in one static buffer shared by every call and object, so each call overwrites the
// last result. Channel 1 of a disk prints as "Name ( 2, )".
char* Morliven::GetDiskBlockString(ULONG index)
{
    static char text[128];
    if (index >= MAX_DISKS)
    {
        text[0] = '\0';
        return text;
    }
    tagDISKBLOCKINFO info;
    GetDiskBlock(index, &info);
    snprintf(text, sizeof(text), "%s (%s %d, %s)", info.Name, "", info.bCh + 1, "");
    return text;
}

// Swaps bytes in pairs; with an odd Length the last byte stays in place.
BOOL Morliven::SwapEndianStr(LPSTR String, ULONG Length)
{
    for (ULONG i = 0; i + 1 < Length; i += 2)
    {
        char c = String[i];
        String[i] = String[i + 1];
        String[i + 1] = c;
    }
    return 1;
}

ULONG Morliven::UpdateMorlivenInfo()
{
    return UpdateMorlivenInfo(OpenMorliven());
}

// One count of the adapters serves both the disk table and the adapter
// records of a refresh.
ULONG Morliven::UpdateMorlivenInfo(HANDLE h)
{
    memcpy(blkDisk2, blkDisk, sizeof(blkDisk));
    if (h == -1)
        return 0;
    // A driver that is there again makes the tables trustworthy again.
    m_ulFlag &= ~FLAG_NO_DRIVER;
    IOCTL_DISKBLOCKS_FRAME f;
    memset(&f, 0, sizeof(f));
    MorlivenIoControl(h, IOCTL_GET_DISKBLOCKS, &f);
    ULONG adapters = GetNumOfController(h);
    NumOfDiskBlock = ReadDiskBlocks(f, adapters);
    ULONG changed = 0;
    for (int i = 0; i < MAX_DISKS && !changed; i++)
        if (memcmp(&blkDisk[i], &blkDisk2[i], 4) != 0)
            changed = 1;
    // Runs after the disk table is rebuilt so that CheckError sees both new tables.
    NumOfArray = GetArrays(h);
    CheckError();
    // Reuses the adapter count taken above for the disk table instead of asking the driver again.
    NumOfController = adapters == UNKNOWN_COUNT ? adapters : ReadControllers(h, adapters);
    return changed;
}

// Works only from the caches. Any defined array whose low five flag bits differ from
// ARRAY_HEALTHY, or any present disk with a flag value above 15, sets m_bError to 1; otherwise it
// is cleared.
BOOL Morliven::CheckError()
{
    for (ULONG i = 0; i < ARRAYS_PER_ADAPTER; i++)
    {
        if (!(ArrayDef[i].blFlag & ARRAY_DEFINED))
            continue;
        tagARRAYINFO ai;
        GetArray(i, &ai);
        if ((ai.blFlag & 0x1F) != ARRAY_HEALTHY)
            return m_bError = 1;
    }
    ULONG adapters = GetNumOfController();
    ULONG disks = DiskSlots(adapters);
    for (ULONG i = 0; i < disks; i++)
    {
        if (!(blkDisk[i].blFlag & BLK_PRESENT))
            continue;
        tagDISKBLOCKINFO di;
        GetDiskBlock(i, &di);
        if (di.bBlkFlag > 15)
            return m_bError = 1;
    }
    return m_bError = 0;
}

// Returns 0 for no change, 1 when a maintenance percentage moved, and 2 when a status changed or a
// tracked maintenance ended. With a handle the ioctl's failure is not checked; without one,
// Request must succeed.
BOOL Morliven::UpdateArrayStatus(HANDLE h)
{
    IOCTL_ARRAYSTATUS_FRAME f;
    memset(&f, 0, sizeof(f));
    if (!IsKnownAdapter())
        return 0;
    if (h != -1)
        MorlivenIoControl(h, IOCTL_ARRAY_STATUS, &f);
    else if (!Request(IOCTL_ARRAY_STATUS, &f, nullptr))
        return 0;
    BOOL result = 0;
    // Like GetArrays, the driver's answer covers all adapters and this reads the slice of this
    // adapter.
    const _tagArrayStatus* news = &f.Status[AdapterId * ARRAYS_PER_ADAPTER];
    for (int i = 0; i < ARRAYS_PER_ADAPTER; i++)
    {
        const _tagArrayStatus& n = news[i];
        if (memcmp(&n, &m_as[i], sizeof(n)) == 0)
            continue;
        if (n.status != m_as[i].status)
            result = 2;
        // For an array under maintenance only status and percentage are updated; the whole entry
        // is copied only once no activity is seen.
        m_as[i].status = n.status;
        m_as[i].percentage = n.percentage;
        int status = static_cast<UCHAR>(n.status);
        if (IsActivity(status))
        {
            m_iMaintArray = i;
            m_iMaintActivity = status;
            // m_percentage is one value for the object, not per array. A zero percentage reports
            // progress again on every call.
            if (n.percentage != m_percentage || m_percentage == 0)
            {
                m_percentage = n.percentage;
                if (result < 1)
                    result = 1;
            }
            continue;
        }
        // Example: a rebuild reported at 40 and then 41 returns 1; when that array then shows a
        // non-activity status, the tracking clears and 2 is returned.
        if (i == m_iMaintArray && m_iMaintActivity)
        {
            m_iMaintArray = -1;
            m_iMaintActivity = 0;
            result = 2;
        }
        m_as[i] = n;
    }
    return result;
}

BOOL Morliven::GetArrayStatus(ULONG index, PARRAYSTATUS pAs)
{
    // An out-of-range index returns 255, while a stored status byte of 0xFF comes back as -1
    // through the signed char.
    if (index >= ARRAYS_PER_ADAPTER)
        return kNoAnswer;
    if (pAs)
        *pAs = m_as[index];
    return static_cast<signed char>(m_as[index].status);
}

// Without a driver it sets FLAG_NO_DRIVER and returns 0; with one it clears the flag. A
// notification other than NOTIFY_NONE is kept for GetLastNotifyData. Hot plug re-reads adapters
// and disks but not arrays.
BOOL Morliven::GetNotifyData()
{
    HANDLE h = OpenMorliven();
    if (h == -1)
    {
        m_ulFlag |= FLAG_NO_DRIVER;
        return 0;
    }
    m_ulFlag &= ~FLAG_NO_DRIVER;
    MORLIVENNOTIFICATION n;
    memset(&n, 0, sizeof(n));
    MorlivenIoControl(h, IOCTL_NOTIFY, &n);
    BOOL news = n.NotifyType != NOTIFY_NONE;
    if (news)
    {
        m_mvNotification = n;
        if (n.NotifyType == NOTIFY_HOT_PLUG)
        {
            NumOfController = RetryUnknown(&Morliven::GetControllers, h);
            NumOfDiskBlock = RetryUnknown(&Morliven::GetDiskBlocks, h);
            CheckError();
        }
    }
    CloseMorliven(h);
    return news;
}

BOOL Morliven::GetLastNotifyData(PMORLIVENNOTIFICATION pNotification)
{
    *pNotification = m_mvNotification;
    return 1;
}

// Returns the low byte of the answer, or 255 without a driver, which cannot be told apart from a
// setting of 255.
UCHAR Morliven::GetByteSetting(INT code)
{
    StructNUMBER n = {RC_PRESET};
    if (!Request(code, &n, nullptr))
        return kNoAnswer;
    return static_cast<UCHAR>(n.number & 0xFF);
}

UCHAR Morliven::PutByteSetting(INT code, UCHAR value)
{
    IOCTL_VALUE_FRAME f = {RC_PRESET, value};
    // Returns 1 whenever the driver was reached, whatever it answered.
    return Request(code, &f, nullptr) ? 1 : kNoAnswer;
}

UCHAR Morliven::GetMaintenanceLength()
{
    return GetByteSetting(IOCTL_GET_MAINTENANCE_LENGTH);
}

UCHAR Morliven::PutMaintenanceLength(UCHAR length)
{
    return PutByteSetting(IOCTL_PUT_MAINTENANCE_LENGTH, length);
}

UCHAR Morliven::GetChannelThreshold()
{
    return GetByteSetting(IOCTL_GET_CHANNEL_THRESHOLD);
}

UCHAR Morliven::PutChannelThreshold(UCHAR threshold)
{
    return PutByteSetting(IOCTL_PUT_CHANNEL_THRESHOLD, threshold);
}

UCHAR Morliven::GetOriginalChannelCount()
{
    return GetByteSetting(IOCTL_GET_ORIGINAL_CHANNEL_COUNT);
}

UCHAR Morliven::PutOriginalChannelCount(UCHAR count)
{
    return PutByteSetting(IOCTL_PUT_ORIGINAL_CHANNEL_COUNT, count);
}

// The frame is a single word, preset so the driver's answer replaces it. noDriver is returned when
// the driver cannot be reached, and callers pick 0 or 255 for it.
ULONG Morliven::GetWordSetting(INT code, ULONG noDriver)
{
    ULONG rc = RC_PRESET;
    return Request(code, &rc, nullptr) ? rc : noDriver;
}

ULONG Morliven::SetWordSetting(INT code, ULONG value, ULONG noDriver)
{
    IOCTL_VALUE_FRAME f = {RC_PRESET, value};
    // Returns the return code the driver wrote into the frame, not the ioctl's result.
    return Request(code, &f, nullptr) ? f.ReturnCode : noDriver;
}

ULONG Morliven::GetReadThreshold()
{
    return GetWordSetting(IOCTL_GET_READ_THRESHOLD, 0);
}

ULONG Morliven::GetWriteThreshold()
{
    return GetWordSetting(IOCTL_GET_WRITE_THRESHOLD, 0);
}

ULONG Morliven::SetReadThreshold(ULONG value)
{
    return SetWordSetting(IOCTL_SET_READ_THRESHOLD, value, 0);
}

ULONG Morliven::SetWriteThreshold(ULONG value)
{
    return SetWordSetting(IOCTL_SET_WRITE_THRESHOLD, value, 0);
}

ULONG Morliven::GetSubmitChannelThreshold()
{
    return GetWordSetting(IOCTL_GET_SUBMIT_THRESHOLD, kNoAnswer);
}

ULONG Morliven::SetSubmitChannelThreshold(ULONG value)
{
    return SetWordSetting(IOCTL_SET_SUBMIT_THRESHOLD, value, 0);
}

ULONG Morliven::GetWriteMode()
{
    return GetWordSetting(IOCTL_GET_WRITE_MODE, kNoAnswer);
}

ULONG Morliven::SetWriteMode(ULONG mode)
{
    return SetWordSetting(IOCTL_SET_WRITE_MODE, mode, kNoAnswer);
}

// enabled keeps the caller's value unless the ioctl returned 0 and the driver wrote something
// other than 255. It returns the ioctl's result, or 0 when the driver cannot be reached.
int Morliven::GetEnabled(INT code, BOOL& enabled)
{
    IOCTL_VALUE_FRAME f = {RC_PRESET, kNoAnswer};
    int r = 0;
    if (!Request(code, &f, &r))
        return 0;
    if (r == 0 && f.val != kNoAnswer)
        enabled = static_cast<BOOL>(f.val);
    return r;
}

int Morliven::SetEnabled(INT code, BOOL enabled)
{
    IOCTL_VALUE_FRAME f = {RC_PRESET, static_cast<ULONG>(enabled)};
    int r = 0;
    // The ioctl's result, or 0 when the driver cannot be reached.
    return Request(code, &f, &r) ? r : 0;
}

int Morliven::GetWriteCacheEnabled(BOOL& enabled)
{
    return GetEnabled(IOCTL_GET_WRITE_CACHE, enabled);
}

int Morliven::GetHotSparesEnabled(BOOL& enabled)
{
    return GetEnabled(IOCTL_GET_HOT_SPARES, enabled);
}

int Morliven::GetHotSwapEnabled(BOOL& enabled)
{
    return GetEnabled(IOCTL_GET_HOT_SWAP, enabled);
}

int Morliven::GetAlarmBuzzerEnabled(BOOL& enabled)
{
    return GetEnabled(IOCTL_GET_BUZZER, enabled);
}

int Morliven::GetSmartCheckEnabled(BOOL& enabled)
{
    return GetEnabled(IOCTL_GET_SMART_CHECK, enabled);
}

int Morliven::SetWriteCacheEnabled(BOOL enabled)
{
    return SetEnabled(IOCTL_SET_WRITE_CACHE, enabled);
}

int Morliven::SetHotSparesEnabled(BOOL enabled)
{
    return SetEnabled(IOCTL_SET_HOT_SPARES, enabled);
}

int Morliven::SetHotSwapEnabled(BOOL enabled)
{
    return SetEnabled(IOCTL_SET_HOT_SWAP, enabled);
}

int Morliven::SetAlarmBuzzerEnabled(BOOL enabled)
{
    return SetEnabled(IOCTL_SET_BUZZER, enabled);
}

int Morliven::SetSmartCheckEnable(BOOL enabled)
{
    return SetEnabled(IOCTL_SET_SMART_CHECK, enabled);
}

UCHAR Morliven::GetRate(INT code, ULONG channel, ULONG device)
{
    // Addresses the disk by this object's adapter with an adapter-local channel and device; the
    // driver writes the rate into bValue.
    IOCTL_DISK_FRAME f = {RC_PRESET, static_cast<UCHAR>(AdapterId), static_cast<UCHAR>(channel),
                          static_cast<UCHAR>(device), 0};
    return Request(code, &f, nullptr) ? f.bValue : kNoAnswer;
}

int Morliven::SetRate(INT code, ULONG channel, ULONG device, UCHAR rate)
{
    IOCTL_DISK_FRAME f = {RC_PRESET, static_cast<UCHAR>(AdapterId), static_cast<UCHAR>(channel),
                          static_cast<UCHAR>(device), rate};
    int r = 0;
    // The ioctl's result, or 255 when the driver cannot be reached.
    return Request(code, &f, &r) ? r : kNoAnswer;
}

UCHAR Morliven::GetSyncRate(ULONG channel, ULONG device)
{
    return GetRate(IOCTL_GET_SYNC_RATE, channel, device);
}

UCHAR Morliven::GetRebuildRate(ULONG channel, ULONG device)
{
    return GetRate(IOCTL_GET_REBUILD_RATE, channel, device);
}

UCHAR Morliven::GetExpanConvRate(ULONG channel, ULONG device)
{
    return GetRate(IOCTL_GET_EXPANCONV_RATE, channel, device);
}

int Morliven::SetSyncRate(ULONG channel, ULONG device, UCHAR rate)
{
    return SetRate(IOCTL_SET_SYNC_RATE, channel, device, rate);
}

int Morliven::SetRebuildRate(ULONG channel, ULONG device, UCHAR rate)
{
    return SetRate(IOCTL_SET_REBUILD_RATE, channel, device, rate);
}

int Morliven::SetExpanConvRate(ULONG channel, ULONG device, UCHAR rate)
{
    return SetRate(IOCTL_SET_EXPANCONV_RATE, channel, device, rate);
}

int Morliven::GetDiskSmartStatus(ULONG channel, ULONG device, int* status)
{
    IOCTL_DISK_FRAME f = {RC_PRESET, static_cast<UCHAR>(AdapterId), static_cast<UCHAR>(channel),
                          static_cast<UCHAR>(device), kNoAnswer};
    // The returned value is always 0; the answer is only in *status. It stays 0 unless the ioctl
    // returned 0 and the driver wrote a value below 255.
    int r = -1;
    *status = 0;
    if (Request(IOCTL_SMART_STATUS, &f, &r) && r == 0 && f.bValue < kNoAnswer)
        *status = f.bValue;
    return 0;
}

int Morliven::EnclosureCommand(int cmd, ULONG channel, ULONG device)
{
    // Channels are numbered as AdapterId * CHANNELS_PER_ADAPTER plus the local channel, not from
    // reported counts as in GlobalChannelBase. With CHANNELS_PER_ADAPTER of 4, adapter 1 channel 2
    // is 6.
    ULONG global = static_cast<ULONG>(AdapterId) * CHANNELS_PER_ADAPTER + channel;
    IOCTL_ENCLOSURE_FRAME f = {RC_PRESET, static_cast<UCHAR>(cmd), static_cast<UCHAR>(global),
                               static_cast<UCHAR>(device), 0, 0};
    int r = -1;
    if (!Request(IOCTL_ENCLOSURE, &f, &r))
        return 0;
    // 0 when the driver cannot be reached, -1 when the request or its return code failed, and
    // otherwise the driver's dwValue.
    return r == 0 && f.ReturnCode == RC_DONE ? static_cast<int>(f.dwValue) : -1;
}

int Morliven::GetEnclosureType(ULONG channel, ULONG device)
{
    return EnclosureCommand(ENC_TYPE, channel, device);
}

int Morliven::GetFanStatus(ULONG channel, ULONG device)
{
    return EnclosureCommand(ENC_FAN, channel, device);
}

int Morliven::GetTemperature(ULONG channel, ULONG device)
{
    return EnclosureCommand(ENC_TEMPERATURE, channel, device);
}

int Morliven::GetV5VStatus(ULONG channel, ULONG device)
{
    return EnclosureCommand(ENC_V5, channel, device);
}

int Morliven::GetV12VStatus(ULONG channel, ULONG device)
{
    return EnclosureCommand(ENC_V12, channel, device);
}

int Morliven::SwapBoxPowerOnOff(ULONG channel, ULONG device, BOOL on)
{
    return EnclosureCommand(on ? ENC_POWER_ON : ENC_POWER_OFF, channel, device);
}

ULONG Morliven::AdapterRequest(INT code, ULONG adapter)
{
    // The driver's answer comes back in the frame's return code; 255 when the driver cannot be
    // reached.
    IOCTL_ADAPTER_FRAME f = {adapter, RC_PRESET};
    return Request(code, &f, nullptr) ? f.ReturnCode : kNoAnswer;
}

ULONG Morliven::CheckBatteryBackModule(ULONG adapter)
{
    return AdapterRequest(IOCTL_BATTERY_MODULE, adapter);
}

ULONG Morliven::CheckBatteryPack(ULONG adapter)
{
    return AdapterRequest(IOCTL_BATTERY_PACK, adapter);
}

USHORT Morliven::GetChargeStatus(ULONG adapter)
{
    // The 255 of an unreachable driver stays 255 after the narrowing.
    return static_cast<USHORT>(AdapterRequest(IOCTL_CHARGE_STATUS, adapter));
}

USHORT Morliven::GetChargeCycle(ULONG adapter)
{
    return static_cast<USHORT>(AdapterRequest(IOCTL_CHARGE_CYCLE, adapter));
}

USHORT Morliven::GetBatteryTemperature(ULONG adapter)
{
    return static_cast<USHORT>(AdapterRequest(IOCTL_BATTERY_TEMPERATURE, adapter));
}

USHORT Morliven::GetBatteryVoltage(ULONG adapter)
{
    return static_cast<USHORT>(AdapterRequest(IOCTL_BATTERY_VOLTAGE, adapter));
}

ULONG Morliven::GetDimmSize(ULONG adapter)
{
    IOCTL_DIMM_FRAME f;
    memset(&f, 0, sizeof(f));
    f.AdapterId = adapter;
    return Request(IOCTL_DIMM_SIZE, &f, nullptr) ? f.DimmSize : kNoAnswer;
}

// The two known device ids map to hardware types; any other id returns the frame's return code,
// and 255 means no driver.
ULONG Morliven::GetHardwareType(ULONG adapter)
{
    IOCTL_HARDWARE_FRAME f;
    memset(&f, 0, sizeof(f));
    f.AdapterIndex = adapter;
    f.ReturnCode = RC_PRESET;
    if (!Request(IOCTL_HARDWARE_TYPE, &f, nullptr))
        return kNoAnswer;
    if (f.dwDeviceId == kDeviceIdQV7K)
        return HARDWARE_QV7K;
    if (f.dwDeviceId == kDeviceIdQ150)
        return HARDWARE_Q150;
    return f.ReturnCode;
}

ULONG Morliven::ClearLog()
{
    return GetWordSetting(IOCTL_CLEAR_LOG, kNoAnswer);
}

ULONG Morliven::CheckBusy()
{
    // Preset to zero rather than RC_PRESET, so a request the driver leaves untouched reads as 0.
    StructNUMBER n = {0};
    return Request(IOCTL_CHECK_BUSY, &n, nullptr) ? n.number : kNoAnswer;
}

// The ioctl's result is ignored; the return is CloseMorliven's, which is 0 for the kept
// descriptor, or -1 when no driver opens.
int Morliven::ResetHDInfo()
{
    HANDLE h = OpenMorliven();
    if (h == -1)
        return -1;
    StructNUMBER n = {RC_PRESET};
    MorlivenIoControl(h, IOCTL_RESET_HDINFO, &n);
    return CloseMorliven(h);
}
