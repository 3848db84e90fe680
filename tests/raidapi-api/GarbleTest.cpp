// The exported functions against a driver whose every answer is damaged:
// they must stay inside their callers' buffers and their own tables, give
// answers in range or an error, and show the right hardware again once the
// answers are sound.  The sanitized build catches a read or write out of
// bounds that the checks here cannot see.

#include "ApiHelpers.h"

#include <cstring>
#include <string>

using apitest::Select;
using simtest::Shell;
using simtest::Snapshot;

namespace
{
const int kSeeds = 24;
const int kRoundsPerSeed = 4;

// What the functions answer that a sound driver decides: compared before
// and after garbling.
std::string Hardware()
{
    std::string out;
    int n = 0;
    int disks[DISKS_PER_ADAPTER] = {};
    EXPECT_EQ(raEnumerateAllDisks(&n, disks), reSOK);
    for (int i = 0; i < n; i++)
    {
        char name[40] = {};
        raGetDeviceName(disks[i], name);
        raeDiskFunctionalStatus f;
        raeDiskAssignmentStatus a;
        raeDiskMaintenanceActivity m;
        raeDiskSMARTStatus s;
        raGetDiskStatus(disks[i], &f, &a, &m, &s);
        out += "disk " + std::to_string(disks[i]) + " " + name + " " + std::to_string(f) + "/" +
               std::to_string(a) + "\n";
    }
    int arrays[ARRAYS_PER_ADAPTER] = {};
    EXPECT_EQ(raEnumerateAllArrays(&n, arrays), reSOK);
    for (int i = 0; i < n; i++)
    {
        rasArrayInfo info;
        raGetArrayInfo(arrays[i], &info);
        raeArrayFunctionalStatus f;
        raeArrayActivityStatus a;
        int percent = 0;
        raGetArrayStatus(arrays[i], &f, &a, &percent);
        out += "array " + std::to_string(arrays[i]) + " " + info.Name + " " + std::to_string(info.NumberDisks) +
               " " + std::to_string(f) + "/" + std::to_string(a) + "\n";
    }
    return out;
}

void ExpectTerminated(const char* text, size_t size, const char* what)
{
    EXPECT_LT(strnlen(text, size), size) << what;
}

// A name of N bytes at most, as the interface promises, into a buffer of
// exactly that size.
template <size_t N> void ExpectNameInside(raeStatus (*get)(int, char*), int id, const char* what)
{
    char name[N];
    memset(name, 'x', sizeof(name));
    if (get(id, name) == reSOK)
    {
        ExpectTerminated(name, sizeof(name), what);
    }
}

// Every reading function once over every id, with what each answer may be.
void ReadEverything()
{
    BOOL update = 0;
    raNeedUpdate(&update);
    int n = -1;
    int disks[DISKS_PER_ADAPTER];
    if (raEnumerateAllDisks(&n, disks) == reSOK)
    {
        EXPECT_GE(n, 0);
        EXPECT_LE(n, DISKS_PER_ADAPTER);
    }
    for (int id = 0; id < DISKS_PER_ADAPTER; id++)
    {
        ExpectNameInside<40>(raGetDeviceName, id, "disk name");
        raeDiskFunctionalStatus f;
        raeDiskAssignmentStatus a;
        raeDiskMaintenanceActivity m;
        raeDiskSMARTStatus s;
        raGetDiskStatus(id, &f, &a, &m, &s);
        int blocks = 0;
        int size = 0;
        raGetDiskSize(id, &blocks, &size);
        ULONG lba = 0;
        int cyl = 0, heads = 0, sectors = 0;
        raGetDiskDescription(id, &lba, &cyl, &heads, &sectors);
        int rate = 0;
        raGetRebuildRate(id, &rate);
        raGetSynchronizationRate(id, &rate);
        raeEnclosureType type;
        raEnclosureType(id, &type);
        rauEnclosureData data;
        int filled = 0;
        if (raGetEnclosureStatus(id, &type, &filled, &data) == reSOK)
        {
            EXPECT_LE(size_t(filled), sizeof(data));
        }
    }
    int arrays[ARRAYS_PER_ADAPTER];
    if (raEnumerateAllArrays(&n, arrays) == reSOK)
    {
        EXPECT_GE(n, 0);
        EXPECT_LE(n, ARRAYS_PER_ADAPTER);
    }
    for (int id = 0; id < ARRAYS_PER_ADAPTER; id++)
    {
        rasArrayInfo info;
        if (raGetArrayInfo(id, &info) == reSOK)
        {
            EXPECT_LE(info.NumberDisks, 8u);
            ExpectTerminated(info.Name, sizeof(info.Name), "array info name");
        }
        ExpectNameInside<64>(raGetArrayName, id, "array name");
        raeArrayFunctionalStatus f;
        raeArrayActivityStatus a;
        int percent = -1;
        if (raGetArrayStatus(id, &f, &a, &percent) == reSOK)
        {
            EXPECT_GE(percent, 0);
            EXPECT_LE(percent, 100);
        }
        int members[8];
        if (raEnumerateDisksInArray(id, &n, members) == reSOK)
        {
            EXPECT_GE(n, 0);
            EXPECT_LE(n, 8);
        }
        BOOL inPlace[8];
        if (raEnumerateArrayMembers(id, &n, members, inPlace) == reSOK)
        {
            EXPECT_GE(n, 0);
            EXPECT_LE(n, 8);
        }
    }
    for (int channel = 0; channel < CHANNELS_PER_ADAPTER; channel++)
    {
        rasChannelInfo info;
        if (raGetChannelInfo(channel, &info) == reSOK)
        {
            ExpectTerminated(info.Name, sizeof(info.Name), "channel name");
        }
    }
    rasControllerInfo controller;
    raGetControllerInfo(0, &controller);
    char version[256];
    char stamp[256];
    if (raGetDriverVersion(version, stamp) == reSOK)
    {
        ExpectTerminated(version, sizeof(version), "driver version");
        ExpectTerminated(stamp, sizeof(stamp), "driver time stamp");
    }
    rasEvent events[RA_MAX_EVENTS];
    n = -1;
    if (raGetEvents(events, &n) == reSOK)
    {
        EXPECT_GE(n, 0);
        EXPECT_LE(n, RA_MAX_EVENTS);
        for (int i = 0; i < n && i < RA_MAX_EVENTS; i++)
            ExpectTerminated(events[i].desc, sizeof(events[i].desc), "event text");
    }
    USHORT word = 0;
    ULONG size = 0;
    BOOL exists = 0;
    raCheckBatteryBackModule(0, &exists);
    raGetChargeCycle(0, &word);
    raGetBatteryTemperature(0, &word);
    raGetDimmSize(0, &size);
}

TEST(Garbling, EveryAnswerDamagedNeverBreaksTheLibraryAndItRecovers)
{
    Select("enclosure-battery");
    const std::string sound = Hardware();
    ASSERT_NE(sound.find("array"), std::string::npos);
    for (int seed = 1; seed <= kSeeds; seed++)
    {
        SCOPED_TRACE("zelsim garble " + std::to_string(seed));
        // Events queued, so that their fetch has records to damage.
        Shell("zelsim fail-disk 0 2");
        Shell("zelsim garble " + std::to_string(seed));
        for (int round = 0; round < kRoundsPerSeed; round++)
            ReadEverything();
        EXPECT_GT(Snapshot()->garbling.answers, 0u);
        Shell("zelsim garble off");
        Select("enclosure-battery");
    }
    // Off again, the next refresh shows the hardware as it is, without a
    // new selection.
    Shell("zelsim garble 99");
    ReadEverything();
    Shell("zelsim garble off");
    BOOL update = 0;
    ASSERT_EQ(raNeedUpdate(&update), reSOK);
    EXPECT_EQ(Hardware(), sound);
}
} // namespace
