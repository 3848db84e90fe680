// Creating and deleting arrays, and rebuild, synchronisation and expansion
// followed to their end through the array status.

#include "ApiHelpers.h"

#include <cstring>
#include <string>
#include <vector>

using apitest::NoDriver;
using apitest::Requests;
using apitest::Select;
using simtest::Shell;
using simtest::Sim;
using simtest::Snapshot;

namespace
{
// Advances the simulator by percent × 1000 of its units. The tests read progress back as that same
// percent, and calls add up: Step(40) passes 40000 and shows 40; a later Step(60) reaches 100 and
// ends the activity.
void Step(uint32_t percent)
{
    Sim([&](zelsim::SimState& s) { zelsim::Step(s, percent * 1000); });
}

// Holds the three values that raGetArrayStatus writes, so a test can fetch them in one call and
// compare them one field at a time.
struct Status
{
    raeArrayFunctionalStatus functional;
    raeArrayActivityStatus activity;
    int percent;
};

// Starts from the unknown states and a percent of -1, so a field the call leaves unwritten fails
// the comparison instead of passing by chance. A failed call is only recorded by EXPECT_EQ, and
// the starting values are still returned.
Status ArrayStatus(int id)
{
    Status s{reArrayFunctionalStatusUnknown, reArrayActivityStatusUnknown, -1};
    EXPECT_EQ(raGetArrayStatus(id, &s.functional, &s.activity, &s.percent), reSOK);
    return s;
}

// The disks are taken by value so callers can pass a brace list. The name's const is cast away
// because raCreateArray takes a UCHAR pointer, and a null name passes through unchanged. Flags
// arrive as int, so OR-ed enum values can be passed, and are cast back to raeCreateAryFlag for the
// call.
raeStatus Create(raeRaidMode mode, std::vector<UCHAR> disks, int stripe = 64,
                 int flags = reFlagNone, const char* name = "New")
{
    return raCreateArray(reinterpret_cast<UCHAR*>(const_cast<char*>(name)), mode,
                         static_cast<int>(disks.size()), disks.data(), stripe,
                         static_cast<raeCreateAryFlag>(flags));
}

// Each row creates one array on a freshly selected one-adapter preset. It then checks the returned
// status, whether a create request reached the simulator, and what that request carried.
TEST(ApiCreate, ValidationPerLayoutAndTheCodeTheDriverReceives)
{
    // Strings of 31 and 32 characters mark the longest name that is accepted and the first that is
    // refused.
    std::string name31(31, 'a');
    std::string name32(32, 'a');
    struct
    {
        const char* what;
        raeRaidMode mode;
        std::vector<UCHAR> disks;
        int stripe;
        int flags;
        const char* name;
        raeStatus status;
        // The upper 24 bits are compared with the request's blRAID, and the low byte with the
        // stored array. For example, 0xC0000004 expects flag bits 0xC0000000 in the request and
        // layout 0x04 on the array.
        uint32_t code; // as received; 0 with no request
    } const rows[] = {
        {"stripe", reRaidModeStriping, {0, 1}, 64, reFlagNone, "New", reSOK, 0x0},
        {"mirror", reRaidModeMirroring, {0, 1}, 64, reFlagNone, "New", reSOK, 0x1},
        {"mirror of 3",
         reRaidModeMirroring,
         {0, 1, 2},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"mirror of 1",
         reRaidModeMirroring,
         {0},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"stripe-mirror",
         reRaidModeStripeMirroring,
         {0, 1, 2, 3},
         64,
         reFlagNone,
         "New",
         reSOK,
         0x101},
        {"stripe-mirror of 3",
         reRaidModeStripeMirroring,
         {0, 1, 2},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"span", reRaidModeSpan, {5}, 64, reFlagNone, "New", reSOK, 0x8},
        {"parity of 2",
         reRaidModeParity,
         {0, 1},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"parity", reRaidModeParity, {0, 1, 2}, 64, reFlagNone, "New", reSOK, 0x2},
        {"RAID 5 initialised on a GB boundary",
         reRaidModeParityDistributed,
         {0, 1, 2, 3},
         64,
         reFlagRAID5Init | reFlagGigaBoundary,
         "New",
         reSOK,
         0xC0000004},
        {"RAID 5 initialised",
         reRaidModeParityDistributed,
         {4, 5, 6},
         64,
         reFlagRAID5Init,
         "New",
         reSOK,
         0x40000004},
        {"initialising only RAID 5",
         reRaidModeStriping,
         {0, 1},
         64,
         reFlagRAID5Init,
         "New",
         reSOK,
         0x0},
        {"JBOD on a GB boundary",
         reRaidModeJBOD,
         {7},
         64,
         reFlagGigaBoundary,
         "New",
         reSOK,
         0x80000010},
        {"no disks",
         reRaidModeStriping,
         {},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"nine disks",
         reRaidModeStriping,
         {0, 1, 2, 3, 4, 5, 6, 7, 0},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"a disk of the other adapter",
         reRaidModeStriping,
         {0, 8},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"a disk twice",
         reRaidModeStriping,
         {3, 3},
         64,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"stripe 128", reRaidModeStriping, {0, 1}, 128, reFlagNone, "New", reSOK, 0x0},
        {"stripe 256",
         reRaidModeStriping,
         {0, 1},
         256,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"stripe -1",
         reRaidModeStriping,
         {0, 1},
         -1,
         reFlagNone,
         "New",
         reSInvalidArrayConfiguration,
         0},
        {"name of 31", reRaidModeStriping, {0, 1}, 64, reFlagNone, name31.c_str(), reSOK, 0x0},
        {"name of 32",
         reRaidModeStriping,
         {0, 1},
         64,
         reFlagNone,
         name32.c_str(),
         reSInvalidArrayConfiguration,
         0},
        {"no name", reRaidModeStriping, {0, 1}, 64, reFlagNone, nullptr, reSOK, 0x0},
        {"unknown mode",
         reRaidModeUnknown,
         {0, 1},
         64,
         reFlagNone,
         "New",
         reSErrorCreatingArray,
         0xFFFFFFFF},
    };
    for (const auto& r : rows)
    {
        // Selected again for every row, so each row starts from the same preset and arrays[0]
        // holds only this row's array.
        Select("one-adapter");
        uint32_t before = Snapshot()->counters.creates;
        EXPECT_EQ(Create(r.mode, r.disks, r.stripe, r.flags, r.name), r.status) << r.what;
        auto s = Snapshot();
        // Only reSInvalidArrayConfiguration means the library refused before sending anything.
        // reSErrorCreatingArray, as in the unknown-mode row, still counts one request.
        bool sent = r.status != reSInvalidArrayConfiguration;
        EXPECT_EQ(s->counters.creates, before + (sent ? 1 : 0)) << r.what;
        if (!sent)
            continue;
        // The low byte of the request is masked off here. For the unknown mode this compares
        // 0xFFFFFF00 with the request.
        EXPECT_EQ(s->lastCreate.blRAID & 0xFFFFFF00, r.code & 0xFFFFFF00) << r.what;
        EXPECT_EQ(s->lastCreate.nDisk, r.disks.size()) << r.what;
        // Only the first disk is compared. The "no disks" row never gets here because nothing was
        // sent, so r.disks[0] is never read on an empty vector.
        EXPECT_EQ(s->lastCreate.DiskID[0], r.disks[0]) << r.what;
        EXPECT_EQ(s->lastCreate.nStripeBlockSize, r.stripe) << r.what;
        // A null name is expected to reach the driver as an empty string.
        EXPECT_STREQ(s->lastCreate.Arrayname, r.name ? r.name : "") << r.what;
        // Only a successful create leaves an array behind whose layout can be read.
        if (r.status == reSOK)
        {
            EXPECT_EQ(s->arrays[0].blRAID, r.code & 0xFF) << r.what;
        }
    }
}

// On two-adapters, disk 0 already belongs to an array, so the driver refuses the stripe. With no
// driver, the same status comes back.
TEST(ApiCreate, DriverRefusalAndNoDriver)
{
    Select("two-adapters");
    EXPECT_EQ(Create(reRaidModeStriping, {0, 7}), reSErrorCreatingArray) << "disk 0 is taken";
    NoDriver();
    EXPECT_EQ(Create(reRaidModeStriping, {7}), reSErrorCreatingArray);
}

std::string ScsiText(size_t i)
{
    auto s = Snapshot();
    if (i >= s->numScsi)
        return "<none>";
    return std::string(s->scsi[i].text, s->scsi[i].length);
}

TEST(ApiCreate, NewAndDeletedArraysAreAnnouncedToTheScsiLayer)
{
    Select("one-adapter");
    ASSERT_EQ(Create(reRaidModeMirroring, {0, 1}), reSOK);
    ASSERT_EQ(Create(reRaidModeParityDistributed, {2, 3, 4}), reSOK);
    ASSERT_EQ(raDeleteArray(0), reSOK);
    // 31 is the 30 visible characters plus the terminating NUL, which the library is expected to
    // include in what it writes.
    EXPECT_EQ(ScsiText(0), std::string("scsi add-single-device 0 0 0 0", 31));
    EXPECT_EQ(ScsiText(1), std::string("scsi add-single-device 0 0 1 0", 31));
    // The deleted array 0 is announced under the same target 0 it was added with.
    EXPECT_EQ(ScsiText(2), std::string("scsi remove-single-device 0 0 0 0", 34));

    // The second adapter's arrays go by their global numbers.
    Select("two-adapters", 1);
    // With adapter 1 selected, array 1 is announced as target 5 below, and local disks 4 and 5 go
    // to the driver as 12 and 13.
    ASSERT_EQ(raDeleteArray(1), reSOK);
    ASSERT_EQ(Create(reRaidModeMirroring, {4, 5}), reSOK);
    EXPECT_EQ(Snapshot()->lastCreate.DiskID[0], 12);
    EXPECT_EQ(Snapshot()->lastCreate.DiskID[1], 13);
    EXPECT_EQ(ScsiText(0), std::string("scsi remove-single-device 0 0 5 0", 34));
    // The new array on adapter 1 takes target 5 again, the one just freed. The log starts empty
    // after Select, so the removal is entry 0.
    EXPECT_EQ(ScsiText(1), std::string("scsi add-single-device 0 0 5 0", 31));
}

// The size must be strictly below kMountsLength, which leaves room for snprintf's terminator. A
// failed ASSERT_LT returns only from this helper, not from the calling test.
void Mount(const std::string& text)
{
    ASSERT_LT(text.size(), size_t(zelsim::kMountsLength));
    Sim([&](zelsim::SimState& s) { snprintf(s.mounts, sizeof(s.mounts), "%s", text.c_str()); });
}

// Lines of a mount table that name no array.
std::string OtherMounts(size_t bytes)
{
    // Lines with distinct uids are appended until at least the requested size is reached. The
    // result is then cut to exactly that size, so the last line may end mid-way.
    std::string text;
    for (int i = 0; text.size() < bytes; i++)
        text +=
            "tmpfs /run/user/" + std::to_string(1000 + i) + " tmpfs rw,nosuid,nodev,relatime 0 0\n";
    return text.substr(0, bytes);
}

TEST(ApiDelete, MountedArraysAreRefusedWithoutARequest)
{
    // The rows expect sdb1 to make array 1 busy and to leave array 0 free.
    const std::string sdbNear = "/dev/root / ext4 rw 0 0\n/dev/sdb1 /data ext4 rw 0 0\n";
    // The leading newline ends the cut filler line, so /dev/sdc starts a line of its own after
    // 3000 bytes of other mounts.
    const std::string sdcFar = OtherMounts(3000) + "\n/dev/sdc /scratch xfs rw 0 0\n";
    // 4092 bytes of filler plus a newline put the /dev/sda2 line at offset 4093, which the row
    // describes as lying across the library's reading chunks. The rows expect array 0 busy and
    // array 2 free.
    std::string straddling = OtherMounts(4093 - 1) + "\n/dev/sda2 /boot ext4 rw 0 0\n";
    struct
    {
        const char* what;
        std::string mounts;
        int array;
        raeStatus status;
    } const rows[] = {
        {"a partition of the array", sdbNear, 1, reSArrayBusy},
        {"another array's partition", sdbNear, 0, reSOK},
        {"listed beyond the first kilobyte", sdcFar, 2, reSArrayBusy},
        {"across the reading chunks", straddling, 0, reSArrayBusy},
        {"the same table, another array", straddling, 2, reSOK},
        {"an empty slot", "", 3, reSNoSuchArray},
    };
    for (const auto& r : rows)
    {
        Select("two-adapters");
        Mount(r.mounts);
        uint32_t before = Snapshot()->counters.deletes;
        EXPECT_EQ(raDeleteArray(r.array), r.status) << r.what;
        auto s = Snapshot();
        // Every status except busy, including the empty-slot reSNoSuchArray, is expected to send
        // one delete request.
        EXPECT_EQ(s->counters.deletes, before + (r.status == reSArrayBusy ? 0 : 1)) << r.what;
        // Bit 0 of blFlag stays set only on the refused array. A deleted array and the empty slot
        // read it clear.
        EXPECT_EQ((s->arrays[r.array].blFlag & 1) != 0, r.status == reSArrayBusy) << r.what;
    }
    Select("two-adapters");
    uint32_t before = Requests();
    // 4 is the first of the other adapter's arrays, and -1 and 100 are out of range. None of them
    // sends a request, and array 4 remains (next check).
    for (int id : {4, -1, 100})
        EXPECT_EQ(raDeleteArray(id), reSNoSuchArray) << id;
    EXPECT_EQ(Requests(), before) << "never the other adapter's arrays";
    EXPECT_TRUE(Snapshot()->arrays[4].blFlag & 1);
    NoDriver();
    // Without a driver, deletion reports reSNoSuchArray rather than an adapter error.
    EXPECT_EQ(raDeleteArray(0), reSNoSuchArray);
}

class ApiMaintenance : public ::testing::Test
{
protected:
    // Every test starts on two-adapters with hot spares at 0, so a failed disk leaves its array
    // critical until a test starts the rebuild itself.
    void SetUp() override
    {
        Select("two-adapters");
        Shell("zelsim set hot-spares 0");
    }
};

TEST_F(ApiMaintenance, RebuildFollowedToCompletion)
{
    Shell("zelsim fail-disk 0 1");
    EXPECT_EQ(ArrayStatus(0).functional, reArrayCritical);
    ASSERT_EQ(raArrayRebuildDisk(0, 1, raeStart), reSOK);
    Status s = ArrayStatus(0);
    EXPECT_EQ(s.activity, reArrayRebuilding);
    EXPECT_EQ(s.percent, 0);
    Step(40);
    s = ArrayStatus(0);
    EXPECT_EQ(s.activity, reArrayRebuilding);
    EXPECT_EQ(s.percent, 40);
    raeDiskFunctionalStatus f;
    raeDiskAssignmentStatus a;
    raeDiskMaintenanceActivity act;
    raeDiskSMARTStatus smart;
    ASSERT_EQ(raGetDiskStatus(7, &f, &a, &act, &smart), reSOK); // the free disk took the place
    EXPECT_EQ(f, reDiskFunctionalNeedsRebuilding);
    EXPECT_EQ(a, reDiskAssigned);
    EXPECT_EQ(act, raeMaintenanceRebuilding);
    // Together with the earlier 40 this reaches 100, so the rebuild ends and disk 7 becomes a
    // plain functional member.
    Step(60);
    s = ArrayStatus(0);
    EXPECT_EQ(s.activity, reArrayIdle);
    EXPECT_EQ(s.functional, reArrayFunctional);
    ASSERT_EQ(raGetDiskStatus(7, &f, &a, &act, &smart), reSOK);
    EXPECT_EQ(f, reDiskFunctional);
    EXPECT_EQ(act, raeMaintenanceNone);
    // The simulator's activity entry for array 0 is cleared once the rebuild is done.
    EXPECT_FALSE(Snapshot()->activity[0].status);
}

TEST_F(ApiMaintenance, RebuildRefusals)
{
    const std::pair<int, raeStatus> rows[] = {
        {2, reSRebuildInvalid}, // striping
        {0, reSGenericError},   // healthy: the driver refuses
        {3, reSInvalidArrayId}, // no array
        {4, reSInvalidArrayId}, {-1, reSInvalidArrayId},
    };
    for (const auto& [id, status] : rows)
        EXPECT_EQ(raArrayRebuildDisk(id, 0, raeStart), status) << id;
    // A failed disk makes array 0 fit for a rebuild, so without the driver the only refusal left
    // is reSInvalidAdapter.
    Shell("zelsim fail-disk 0 1");
    NoDriver();
    EXPECT_EQ(raArrayRebuildDisk(0, 1, raeStart), reSInvalidAdapter);
}

// A fix whose request never reaches the driver leaves nothing
// behind that makes the adapter look busy, once the driver is back.
TEST_F(ApiMaintenance, AFixThatCannotOpenTheNodeLeavesTheAdapterFree)
{
    // Selected again while the node refuses opens, so that the library
    // holds no descriptor from before.
    Shell("zelsim driver unopenable");
    void* handle = nullptr;
    // Selection fails while the node refuses opens. Both the fix and the ignore actions then
    // report reSInvalidAdapter instead of reaching the driver.
    EXPECT_EQ(raInitialize(&handle), reSDriverNotFound);
    EXPECT_EQ(raArraySynchronize(1, raeFix), reSInvalidAdapter);
    EXPECT_EQ(raArraySynchronize(1, raeIgnore), reSInvalidAdapter);
    Shell("zelsim driver ok");
    Shell("zelsim fail-disk 0 1");
    EXPECT_EQ(ArrayStatus(0).functional, reArrayCritical);
    EXPECT_EQ(raArrayRebuildDisk(0, 1, raeStart), reSOK);
    EXPECT_EQ(ArrayStatus(0).activity, reArrayRebuilding);
    // A rebuild on array 0 and a fix on array 1 are both accepted while the first one runs, so the
    // earlier failed calls left no busy state behind.
    EXPECT_EQ(raArraySynchronize(1, raeFix), reSOK);
    EXPECT_EQ(ArrayStatus(1).activity, reArraySynchronizing);
}

TEST_F(ApiMaintenance, SynchronisationPausedContinuedAndCompleted)
{
    ASSERT_EQ(raArraySynchronize(1, raeStart), reSOK);
    EXPECT_EQ(ArrayStatus(1).activity, reArraySynchronizing);
    // Progress only advances while the check runs. 50 before the pause plus 50 after it reach 100,
    // and the 30 stepped during the pause do not count.
    Step(50);
    EXPECT_EQ(ArrayStatus(1).percent, 50);
    ASSERT_EQ(raArraySynchronize(1, raePause), reSOK);
    EXPECT_EQ(ArrayStatus(1).activity, reArraySyncPause);
    Step(30);
    EXPECT_EQ(ArrayStatus(1).percent, 50) << "a paused check does not move";
    ASSERT_EQ(raArraySynchronize(1, raeContinue), reSOK);
    EXPECT_EQ(ArrayStatus(1).activity, reArraySynchronizing);
    raeDiskFunctionalStatus f;
    raeDiskAssignmentStatus a;
    raeDiskMaintenanceActivity act;
    raeDiskSMARTStatus smart;
    // Disk 4 belongs to array 1 on this preset and reports the synchronisation as its own
    // activity.
    ASSERT_EQ(raGetDiskStatus(4, &f, &a, &act, &smart), reSOK);
    EXPECT_EQ(act, raeMaintenanceSynchronizing);
    Step(50);
    Status s = ArrayStatus(1);
    EXPECT_EQ(s.activity, reArrayIdle);
    EXPECT_EQ(s.functional, reArrayFunctional);
    rasEvent ev[RA_MAX_EVENTS];
    int n = 0;
    ASSERT_EQ(raGetEvents(ev, &n), reSOK);
    ASSERT_GE(n, 2);
    // Event text numbers arrays from one, so array id 1 appears as "Array 2". The start is
    // expected first and the completion last.
    EXPECT_STREQ(ev[0].desc, "Disk Synchronize Started : Array 2");
    EXPECT_STREQ(ev[n - 1].desc, "Array 2, Synchronize Completed");
}

TEST_F(ApiMaintenance, IntegrityCheckRows)
{
    // Ids 5 and -1 give reSNotImplemented, while 4, the other adapter's first array, gives
    // reSInvalidArrayId.
    EXPECT_EQ(raCheckIntegrity(5, raeStart), reSNotImplemented);
    EXPECT_EQ(raCheckIntegrity(-1, raeStart), reSNotImplemented);
    EXPECT_EQ(raCheckIntegrity(4, raeStart), reSInvalidArrayId);
    // Array 2 is a stripe, so both the check and the fix are refused as unfit for synchronisation.
    EXPECT_EQ(raCheckIntegrity(2, raeStart), reSSyncInvalid);
    EXPECT_EQ(raArraySynchronize(2, raeFix), reSSyncInvalid);
    ASSERT_EQ(raCheckIntegrity(0, raeFix), reSOK);
    EXPECT_EQ(ArrayStatus(0).activity, reArraySynchronizing);
    // A second check on array 0, while the first is still running, is refused.
    EXPECT_EQ(raCheckIntegrity(0, raeStart), reSGenericError) << "one check at a time";

    Select("one-adapter");
    ASSERT_EQ(Create(reRaidModeJBOD, {0, 1}), reSOK);
    BOOL update = 0;
    ASSERT_EQ(raNeedUpdate(&update), reSOK); // the library works from the tables it last read
    // A JBOD built from two disks is refused both synchronisation and rebuild.
    EXPECT_EQ(raArraySynchronize(0, raeStart), reSSyncInvalid);
    EXPECT_EQ(raArrayRebuildDisk(0, 0, raeStart), reSRebuildInvalid);
}

TEST_F(ApiMaintenance, ExpansionFollowedToCompletion)
{
    int added[] = {7};
    // Array 2, a stripe, gains free disk 7 and keeps its layout and a 64 stripe.
    ASSERT_EQ(raExpanConv(2, reRaidModeStriping, 1, added, 64, raeStart), reSOK);
    Status s = ArrayStatus(2);
    EXPECT_EQ(s.activity, reArrayExpanding);
    Step(70);
    EXPECT_EQ(ArrayStatus(2).percent, 70);
    Step(30);
    s = ArrayStatus(2);
    EXPECT_EQ(s.activity, reArrayIdle);
    EXPECT_EQ(s.functional, reArrayFunctional);
    int n = 0;
    int disks[8] = {};
    ASSERT_EQ(raEnumerateDisksInArray(2, &n, disks), reSOK);
    // Two members plus the added one, with the new disk listed last.
    ASSERT_EQ(n, 3);
    EXPECT_EQ(disks[2], 7);
}

TEST_F(ApiMaintenance, ConversionOfAMirrorToRaid5)
{
    int added[] = {7};
    // Array 0, a mirror, becomes RAID 5 with disk 7. After a full Step the info reports the new
    // layout on three disks.
    ASSERT_EQ(raExpanConv(0, reRaidModeParityDistributed, 1, added, 64, raeStart), reSOK);
    Step(100);
    rasArrayInfo info;
    ASSERT_EQ(raGetArrayInfo(0, &info), reSOK);
    EXPECT_EQ(info.RAID, reRaidModeParityDistributed);
    EXPECT_EQ(info.NumberDisks, 3u);
}

TEST_F(ApiMaintenance, ExpansionRefusals)
{
    int free7[] = {7};
    int taken[] = {4};
    int other[] = {9};
    int negative[] = {-1};
    int nine[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    struct
    {
        const char* what;
        int array;
        raeRaidMode mode;
        int n;
        int* ids;
        int stripe;
        raeStatus status;
    } const rows[] = {
        {"the same layout, no disks", 2, reRaidModeStriping, 0, nullptr, 64, reSSameArrayError},
        {"too small", 2, reRaidModeMirroring, 0, nullptr, 64, reSTargetSizeToosmall},
        {"a taken disk", 2, reRaidModeStriping, 1, taken, 64, reSInvalidDisk},
        {"the other adapter's disk", 2, reRaidModeStriping, 1, other, 64, reSInvalidDisk},
        {"a negative id", 2, reRaidModeStriping, 1, negative, 64, reSInvalidDisk},
        {"nine new disks", 2, reRaidModeStriping, 9, nine, 64, reSInvalidDisk},
        {"no such array", 5, reRaidModeStriping, 1, free7, 64, reSInvalidArrayId},
        {"an empty slot", 3, reRaidModeStriping, 1, free7, 64, reSInvalidArrayId},
        {"a mirror of three", 2, reRaidModeMirroring, 1, free7, 64, reSExpanInvalid},
        {"a stripe too large", 2, reRaidModeStriping, 1, free7, 0x10000, reSExpanInvalid},
    };
    for (const auto& r : rows)
        EXPECT_EQ(raExpanConv(r.array, r.mode, r.n, r.ids, r.stripe, raeStart), r.status) << r.what;
    // None of the refused calls left an activity running on array 2.
    EXPECT_FALSE(Snapshot()->activity[2].status);
    NoDriver();
    // A request that would otherwise be valid reports reSInvalidAdapter once the driver is gone.
    EXPECT_EQ(raExpanConv(2, reRaidModeStriping, 1, free7, 64, raeStart), reSInvalidAdapter);
}

TEST(ApiCreate, Raid5InitialisationFollowedToCompletion)
{
    Select("one-adapter");
    // A four-disk RAID 5 created with the initialise flag starts initialising straight away. Each
    // member, here disk 2, reports that activity, and 25 plus 75 percent of steps bring the array
    // back to idle.
    ASSERT_EQ(Create(reRaidModeParityDistributed, {0, 1, 2, 3}, 64, reFlagRAID5Init), reSOK);
    EXPECT_EQ(ArrayStatus(0).activity, reArrayRaid5Initializing);
    raeDiskFunctionalStatus f;
    raeDiskAssignmentStatus a;
    raeDiskMaintenanceActivity act;
    raeDiskSMARTStatus smart;
    ASSERT_EQ(raGetDiskStatus(2, &f, &a, &act, &smart), reSOK);
    EXPECT_EQ(act, raeMaintenanceRaid5Initializing);
    Step(25);
    EXPECT_EQ(ArrayStatus(0).percent, 25);
    Step(75);
    EXPECT_EQ(ArrayStatus(0).activity, reArrayIdle);
}

std::vector<int> Proposals(int array, int added)
{
    // The count starts at -1, so a call that never writes it yields an empty list. modes holds 6
    // entries, the most this helper can receive. No disk ids are passed, only their count.
    int n = -1;
    raeRaidMode modes[6];
    EXPECT_EQ(raExpanConvMode(array, added, nullptr, &n, modes), reSOK);
    // The modes are turned into ints so they compare directly with the rows' numeric lists.
    return n < 0 ? std::vector<int>{} : std::vector<int>(modes, modes + n);
}

// Each row builds one array from disks 0 up to disks − 1 and lists the layouts proposed for adding
// some disks. For example, a stripe of 2 with 2 added expects five modes, with nothing added
// expects none, and a JBOD expects none.
TEST(ApiConversion, ProposedModes)
{
    struct
    {
        raeRaidMode mode;
        int disks;
        int added;
        std::vector<int> modes;
    } const rows[] = {
        {reRaidModeStriping, 2, 2, {0, 1, 2, 4, 5}},
        {reRaidModeStriping, 2, 1, {0, 4, 5}},
        {reRaidModeStriping, 1, 1, {0, 1}},
        {reRaidModeStriping, 1, 2, {0, 4, 5}},
        {reRaidModeStriping, 2, 0, {}},
        {reRaidModeMirroring, 2, 2, {2, 4, 5}},
        {reRaidModeMirroring, 2, 1, {4, 5}},
        {reRaidModeStripeMirroring, 4, 2, {2, 4, 5}},
        {reRaidModeSpan, 3, 1, {0, 3, 4, 5}},
        {reRaidModeSpan, 1, 1, {0, 1, 3}},
        {reRaidModeSpan, 2, 2, {0, 1, 2, 3, 4, 5}},
        {reRaidModeSpan, 1, 2, {0, 3, 4, 5}},
        {reRaidModeParity, 3, 1, {4, 5}},
        {reRaidModeParityDistributed, 3, 2, {5}},
        {reRaidModeJBOD, 2, 1, {}},
    };
    for (const auto& r : rows)
    {
        Select("one-adapter");
        std::vector<UCHAR> disks;
        for (int i = 0; i < r.disks; i++)
            disks.push_back(static_cast<UCHAR>(i));
        ASSERT_EQ(Create(r.mode, disks), reSOK);
        BOOL update;
        // Makes the library reread its tables so the new array is known before proposals are asked
        // for. The result is not checked.
        raNeedUpdate(&update);
        EXPECT_EQ(Proposals(0, r.added), r.modes)
            << r.mode << " of " << r.disks << " + " << r.added;
    }
    int n = -1;
    raeRaidMode modes[6];
    // Array 4 is on the other adapter and slot 1 is empty. Both are refused, and the count is left
    // at -1.
    EXPECT_EQ(raExpanConvMode(4, 1, nullptr, &n, modes), reSInvalidArrayId);
    EXPECT_EQ(raExpanConvMode(1, 1, nullptr, &n, modes), reSInvalidArrayId) << "an empty slot";
    EXPECT_EQ(n, -1);
}
} // namespace
