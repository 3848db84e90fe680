// Reading arrays, their status and members, and renaming them.

#include "RaidapiSupport.h"

#include <stdio.h>
#include <string.h>

// Exposes the adapter's arrays to the ra* calls, each of which runs its body through WithAdapter
// on a Morliven object. The calls read array definitions through GetArray and ArrayDef, and
// activity through UpdateArrayStatus and GetArrayStatus, then turn the driver's flags and codes
// into rae values. Only raGetArrayInfo, raGetArrayStatus and raNeedUpdate refresh the tables
// first; the others read what was last cached. These asserts are what let raGetArrayInfo copy a
// tagARRAYINFO byte for byte into a rasArrayInfo.
static_assert(sizeof(rasArrayInfo) == sizeof(tagARRAYINFO), "array info");
static_assert(offsetof(rasArrayInfo, strm) == offsetof(tagARRAYINFO, Strm), "array info");
static_assert(offsetof(rasArrayInfo, RAID) == offsetof(tagARRAYINFO, RAID), "array info");
static_assert(offsetof(rasArrayInfo, hStripeBlockSize) == offsetof(tagARRAYINFO, hStripeBlockSize),
              "array info");
static_assert(offsetof(rasArrayInfo, ulSize) == offsetof(tagARRAYINFO, ulSize), "array info");

namespace
{
// By the driver's activity status 0..8.
const raeArrayActivityStatus kActivity[] = {
    reArrayIdle,          reArrayEngineRebuilding, reArrayRebuilding,
    reArraySynchronizing, reArrayExpanding,        reArrayRebuildPause,
    reArrayExpanPause,    reArraySyncPause,        reArrayRaid5Initializing,
};

const int kMaxPercent = 100;

// An array counts as online only when every ARRAY_ONLINE bit is set; if it is online, a degraded
// one is reported as critical.
raeArrayFunctionalStatus Functional(const tagARRAYINFO& a)
{
    if ((a.blFlag & ARRAY_ONLINE) != ARRAY_ONLINE)
        return reArrayOffline;
    return a.blFlag & ARRAY_DEGRADED ? reArrayCritical : reArrayFunctional;
}

// The id is checked before the cache is touched, and a zero from GetArray counts as failure.
bool ReadArray(Morliven& m, int id, tagARRAYINFO* a)
{
    return ValidArrayId(id) && m.GetArray(static_cast<ULONG>(id), a);
}
} // namespace

raeStatus raEnumerateAllArrays(int* nArrays, int* iArrayIds)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            *nArrays = static_cast<int>(m.GetNumOfArray());
            // No refresh happens here, so both the count and the ids come from the tables last
            // read.
            m.GetArrayId(iArrayIds);
            return reSOK;
        });
}

raeStatus raGetArrayInfo(int ArrayId, rasArrayInfo* info)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            // The refresh's result is ignored, and a failed refresh leaves the older cached table
            // in place.
            m.UpdateMorlivenInfo();
            tagARRAYINFO a;
            if (!ReadArray(m, ArrayId, &a))
                return reSNotImplemented;
            // Safe to copy as raw bytes only because the asserts above pin the two layouts
            // together.
            memcpy(info, &a, sizeof(*info));
            return reSOK;
        });
}

raeStatus raGetArrayName(int iArrayID, char* Name)
{
    return WithAdapter(
        [&](Morliven&)
        {
            if (!ValidArrayId(iArrayID))
                return reSNotImplemented;
            rasArrayInfo info;
            // This re-enters raGetArrayInfo, and so WithAdapter, from inside a WithAdapter body.
            raeStatus status = raGetArrayInfo(iArrayID, &info);
            if (status == reSOK)
                snprintf(Name, sizeof(info.Name), "%s", info.Name);
            return status;
        });
}

raeStatus raGetArrayDescription(int iArrayId, raeRaidMode* eMode, ULONG* nSize,
                                int* nStripeBlockSize)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            tagARRAYINFO a;
            if (!ReadArray(m, iArrayId, &a))
                return reSInvalidArrayId;
            *nSize = static_cast<ULONG>(a.NumberOfCylinders) * a.NumberOfHeads * a.SectorsPerTrack;
            *nStripeBlockSize = a.hStripeBlockSize;
            *eMode = a.RAID >= STRIP_ARRAY && a.RAID <= JBOD_ARRAY
                         ? static_cast<raeRaidMode>(a.RAID)
                         : reRaidModeUnknown;
            return reSOK;
        });
}

raeStatus raGetArrayStatus(int iArrayId, raeArrayFunctionalStatus* eFunctional,
                           raeArrayActivityStatus* eActivity, int* npercentdone)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            *npercentdone = 0;
            *eFunctional = reArrayFunctionalStatusUnknown;
            *eActivity = reArrayActivityStatusUnknown;
            // One look at the node serves both refreshes.
            HANDLE h = m.OpenMorliven();
            m.UpdateArrayStatus(h);
            if (!ValidArrayId(iArrayId))
                return reSArrayStatusError;
            _tagArrayStatus as;
            int status = m.GetArrayStatus(static_cast<ULONG>(iArrayId), &as);
            // Only statuses inside this range index kActivity; any other leaves the activity
            // unknown and the percentage at 0.
            if (status >= AS_IDLE && status <= AS_RAID5_INIT)
            {
                *eActivity = kActivity[status];
                // The byte is read as signed, so 255 (the value a maintenance request leaves while
                // it is in flight) becomes -1 and is reported as 0. The clamp below turns anything
                // above 100 into 0 as well, while 37 passes through as 37.
                int percent = status == AS_IDLE ? 0 : static_cast<signed char>(as.percentage);
                *npercentdone = percent >= 0 && percent <= kMaxPercent ? percent : 0;
            }
            // Reuses the same handle, and the functional state then comes from the refreshed array
            // flags.
            m.UpdateMorlivenInfo(h);
            tagARRAYINFO a;
            if (m.GetArray(static_cast<ULONG>(iArrayId), &a))
                *eFunctional = Functional(a);
            return reSOK;
        });
}

raeStatus raEnumerateDisksInArray(int iArrayId, int* nDisks, int* idDisks)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            tagARRAYINFO a;
            if (!ReadArray(m, iArrayId, &a))
                return reSInvalidArrayId;
            *nDisks = static_cast<int>(a.NumberDisks);
            for (ULONG i = 0; i < a.NumberDisks && i < MAX_MEMBERS; i++)
            {
                tagDISKBLOCKINFO d;
                m.GetDiskBlock(static_cast<ULONG>(iArrayId), i, &d);
                // A disk id is channel × 2 + device, so channel 1, device 0 gives 2. The loop
                // stops at MAX_MEMBERS even when *nDisks is larger.
                idDisks[i] = d.bCh * 2 + d.bID;
            }
            return reSOK;
        });
}

raeStatus raEnumerateArrayMembers(int iArrayId, int* nSlots, int* idDisks, BOOL* bInPlace)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            tagARRAYINFO a;
            if (!ReadArray(m, iArrayId, &a) || !(a.blFlag & ARRAY_DEFINED))
                return reSInvalidArrayId;
            const array& def = m.ArrayDef[Morliven::MapToPhysArray(static_cast<ULONG>(iArrayId))];
            // The width is capped so that the slot reads stay inside Strm.
            int n = def.bWidth < MAX_MEMBERS ? int(def.bWidth) : int(MAX_MEMBERS);
            *nSlots = n;
            for (int i = 0; i < n; i++)
            {
                const strm& slot = def.Strm[i];
                tagDISKBLOCKINFO d;
                // A slot whose disk left the adapter names no device.
                bool named = (slot.blFlag & STRM_VALID) && m.GetDiskBlock(slot.bIndex, &d);
                idDisks[i] = named ? d.bCh * 2 + d.bID : -1;
                const BoOL inPlace = STRM_VALID | STRM_ONLINE;
                if (bInPlace)
                    bInPlace[i] =
                        (slot.blFlag & inPlace) == inPlace && !(slot.blFlag & STRM_MISSING);
            }
            return reSOK;
        });
}

raeStatus raMapLogicalToPhysicalArray(int iLogical, int* iPhysical)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            // Preset so that a failed lookup still leaves a defined value behind.
            if (iPhysical)
                *iPhysical = -1;
            tagARRAYINFO a;
            if (!ReadArray(m, iLogical, &a))
                return reSNoSuchArray;
            if (iPhysical)
                *iPhysical = static_cast<int>(
                    Morliven::MapLogicalToPhysicalArray(static_cast<ULONG>(iLogical)));
            return reSOK;
        });
}

raeStatus raNeedUpdate(BOOL* update)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            HANDLE h = m.OpenMorliven();
            ULONG disks = m.UpdateMorlivenInfo(h);
            BOOL status = m.UpdateArrayStatus(h);
            *update = disks || status;
            return reSOK;
        });
}

raeStatus raRenameArray(ULONG arrayid, UCHAR* aryname)
{
    return WithAdapter(
        [&](Morliven& m)
        {
            if (!aryname || !aryname[0])
                return reSGenericError;
            // A name the driver's field cannot hold whole is refused, not cut.
            if (strnlen(reinterpret_cast<const char*>(aryname), ARRAY_NAME_LENGTH) >=
                ARRAY_NAME_LENGTH)
                return reSInvalidArrayConfiguration;
            if (arrayid >= ARRAYS_PER_ADAPTER)
                return reSInvalidArrayId;
            // RenameArray gives back the driver's return code, or 0 when the request failed, and
            // any nonzero value is treated as success.
            return m.RenameArray(arrayid, aryname) ? reSOK : reSNotImplemented;
        });
}
