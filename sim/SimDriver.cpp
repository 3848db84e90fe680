/*
 * Simulates a storage driver in memory from one SimState. DriverIoctl looks a request's code up in
 * the handler table, lets an armed fault fail it or fill its frame with noise, runs the handler on
 * the caller's frame and then passes the answer to GarbleAnswer. The device-node functions keep
 * the main node and a few side nodes, and OpenNode refuses unless the node is a block device with
 * the driver's major. DevicesText builds a device list with the driver's line in major order, and
 * counters in the state record creates, deletes, node calls and ioctls.
 */
#include "SimDriver.h"
#include "SimGarble.h"
#include "SimModel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelsim
{
namespace
{
struct DeviceLine
{
    int major;
    const char* name;
};

// Listed in ascending major order; AppendLines relies on that to put the driver's line in place.
const DeviceLine kCharDevices[] = {{1, "mem"}, {4, "/dev/vc/0"}, {4, "tty"}, {5, "/dev/tty"}, {5, "/dev/console"},
                                   {7, "vcs"}, {10, "misc"},     {13, "input"}, {136, "pts"},   {254, "gpiochip"}};
const DeviceLine kBlockDevices[] = {{7, "loop"}, {8, "sd"}, {9, "md"}, {65, "sd"}, {254, "mdp"}, {259, "blkext"}};

const uint32_t kVendorId = 0x5A45;
const uint32_t kClassCode = 0x010400;
const uint32_t kDone = 1;

// Reinterprets the caller's buffer as a frame type; each handler picks the type its request code
// implies.
template <typename T> T& As(void* buf)
{
    return *static_cast<T*>(buf);
}

bool ValidDisk(const SimState& s, const IOCTL_DISK_FRAME& f)
{
    // Two devices per channel, so bID is 0 or 1; this bounds the bCh*2+bID index used into the
    // per-disk arrays.
    return HasAdapter(s, f.bController) && f.bCh < CHANNELS_PER_ADAPTER && f.bID < 2;
}

uint8_t* RateTable(SimState& s, unsigned long code, const IOCTL_DISK_FRAME& f)
{
    AdapterModel& a = s.adapters[f.bController];
    // Sync and rebuild codes pick their own table; every other code, in the table only the
    // expansion-conversion rate requests, gets expanRate.
    switch (code)
    {
    case IOCTL_SET_SYNC_RATE:
    case IOCTL_GET_SYNC_RATE:
        return a.syncRate;
    case IOCTL_SET_REBUILD_RATE:
    case IOCTL_GET_REBUILD_RATE:
        return a.rebuildRate;
    default:
        return a.expanRate;
    }
}

int Rate(SimState& s, unsigned long code, void* buf, bool set)
{
    IOCTL_DISK_FRAME& f = As<IOCTL_DISK_FRAME>(buf);
    if (!ValidDisk(s, f))
        return EINVAL;
    // One byte per device: channel 2, ID 1 gives slot 5.
    uint8_t& rate = RateTable(s, code, f)[f.bCh * 2 + f.bID];
    // A set stores bValue; a get writes the stored byte back into the same frame.
    if (set)
        rate = f.bValue;
    else
        f.bValue = rate;
    f.ReturnCode = RC_DONE;
    return 0;
}

uint32_t* SettingFor(SimState& s, unsigned long code)
{
    Settings& t = s.settings;
    // Each get/put pair shares one field; codes not listed, in the table only the smart-check
    // pair, fall to smartCheck.
    switch (code)
    {
    case IOCTL_GET_CHANNEL_THRESHOLD:
    case IOCTL_PUT_CHANNEL_THRESHOLD:
        return &t.channelThreshold;
    case IOCTL_GET_ORIGINAL_CHANNEL_COUNT:
    case IOCTL_PUT_ORIGINAL_CHANNEL_COUNT:
        return &t.originalChannelCount;
    case IOCTL_GET_MAINTENANCE_LENGTH:
    case IOCTL_PUT_MAINTENANCE_LENGTH:
        return &t.maintenanceLength;
    case IOCTL_GET_READ_THRESHOLD:
    case IOCTL_SET_READ_THRESHOLD:
        return &t.readThreshold;
    case IOCTL_GET_WRITE_THRESHOLD:
    case IOCTL_SET_WRITE_THRESHOLD:
        return &t.writeThreshold;
    case IOCTL_GET_SUBMIT_THRESHOLD:
    case IOCTL_SET_SUBMIT_THRESHOLD:
        return &t.submitThreshold;
    case IOCTL_GET_WRITE_MODE:
    case IOCTL_SET_WRITE_MODE:
        return &t.writeMode;
    case IOCTL_GET_WRITE_CACHE:
    case IOCTL_SET_WRITE_CACHE:
        return &t.writeCache;
    case IOCTL_GET_HOT_SPARES:
    case IOCTL_SET_HOT_SPARES:
        return &t.hotSpares;
    case IOCTL_GET_HOT_SWAP:
    case IOCTL_SET_HOT_SWAP:
        return &t.hotSwap;
    case IOCTL_GET_BUZZER:
    case IOCTL_SET_BUZZER:
        return &t.buzzer;
    default:
        return &t.smartCheck;
    }
}

int Version(SimState& s, void* buf)
{
    // A first word equal to RC_PRESET asks only for the version number; any other content gets the
    // full text answer, and FrameSize sizes the frame the same way.
    if (As<uint32_t>(buf) == RC_PRESET)
    {
        As<uint32_t>(buf) = s.driverVersion;
        return 0;
    }
    StrDriverVersion& v = As<StrDriverVersion>(buf);
    memcpy(v.version, s.versionText, sizeof(v.version));
    memcpy(v.timestamp, s.timestampText, sizeof(v.timestamp));
    // Lengths stop at the first NUL, or at the buffer's size when the text fills it.
    v.version_length = static_cast<ULONG>(strnlen(s.versionText, sizeof(s.versionText)));
    v.timestamp_length = static_cast<ULONG>(strnlen(s.timestampText, sizeof(s.timestampText)));
    return 0;
}

int Controller(SimState& s, void* buf)
{
    IOCTL_CONTROLLER_FRAME& f = As<IOCTL_CONTROLLER_FRAME>(buf);
    // Cleared first so an absent adapter reads as all zeros with a ReturnCode of 0 rather than an
    // error.
    memset(&f.Adapter, 0, sizeof(f.Adapter));
    if (!HasAdapter(s, f.Adapterindex))
    {
        f.ReturnCode = 0;
        return 0;
    }
    f.Adapter = s.adapters[f.Adapterindex].ext;
    int present = 0;
    // BlockCount is recomputed from the presence flags instead of copied: three present devices
    // give 3 whatever the stored extension says.
    for (int p = 0; p < DISKS_PER_ADAPTER; p++)
        present += f.Adapter.DevicePresent[p] != 0;
    f.Adapter.BlockCount = static_cast<UCHAR>(present);
    f.ReturnCode = RC_CONTROLLER;
    return 0;
}

int Events(SimState& s, void* buf)
{
    IOCTL_EVENTS_FRAME& f = As<IOCTL_EVENTS_FRAME>(buf);
    // Takes the smallest of what the caller asked for, what the frame holds and what is queued:
    // with 5 queued and a request for 3, 3 are copied out, the other 2 move to the front and the
    // count drops to 2.
    uint32_t n = std::min<uint32_t>({f.EventCount, MAX_EVENTS, s.numEvents});
    memcpy(f.Events, s.events, n * sizeof(logevent));
    memmove(s.events, s.events + n, (s.numEvents - n) * sizeof(logevent));
    s.numEvents -= n;
    f.EventCount = n;
    f.ReturnCode = RC_DONE;
    return 0;
}

int Smart(SimState& s, void* buf)
{
    IOCTL_DISK_FRAME& f = As<IOCTL_DISK_FRAME>(buf);
    if (!ValidDisk(s, f))
        return EINVAL;
    int position = f.bCh * 2 + f.bID;
    // An absent device leaves bValue as the caller sent it, while the request still reports done.
    if (s.adapters[f.bController].ext.DevicePresent[position])
        f.bValue = s.adapters[f.bController].smart[position];
    f.ReturnCode = RC_DONE;
    return 0;
}

int Hardware(SimState& s, void* buf)
{
    IOCTL_HARDWARE_FRAME& f = As<IOCTL_HARDWARE_FRAME>(buf);
    if (!HasAdapter(s, f.AdapterIndex))
        return EINVAL;
    f.ReturnCode = RC_DONE;
    // Fixed identity values; only the device id comes from the adapter model.
    f.dwThornvaleType = 1;
    f.dwVendorId = kVendorId;
    f.dwDeviceId = s.adapters[f.AdapterIndex].deviceId;
    f.dwSubsystemId = 1;
    f.dwClassCode = kClassCode;
    return 0;
}

int EnclosureValue(const Enclosure& e, uint8_t cmd, uint32_t* value)
{
    // Fan speed and voltages read 0 when the enclosure is unpowered; type, capabilities and
    // temperature are reported either way.
    switch (cmd)
    {
    case ENC_TYPE:
        *value = static_cast<uint32_t>(e.type);
        return 0;
    case ENC_CAPABILITIES:
        *value = e.capabilities;
        return 0;
    case ENC_FAN:
        *value = static_cast<uint32_t>(e.powered ? e.fan : 0);
        return 0;
    case ENC_TEMPERATURE:
        *value = static_cast<uint32_t>(e.temperature);
        return 0;
    case ENC_V5:
        *value = static_cast<uint32_t>(e.powered ? e.v5 : 0);
        return 0;
    case ENC_V12:
        *value = static_cast<uint32_t>(e.powered ? e.v12 : 0);
        return 0;
    default:
        return EINVAL;
    }
}

int EnclosureRequest(SimState& s, void* buf)
{
    IOCTL_ENCLOSURE_FRAME& f = As<IOCTL_ENCLOSURE_FRAME>(buf);
    // bCh packs adapter and channel: if CHANNELS_PER_ADAPTER were 4, a value of 6 would mean
    // adapter 1, channel 2.
    int adapter = f.bCh / CHANNELS_PER_ADAPTER;
    int channel = f.bCh % CHANNELS_PER_ADAPTER;
    if (!HasAdapter(s, adapter))
        return EINVAL;
    if (f.bSubCmd == ENC_POWER_ON || f.bSubCmd == ENC_POWER_OFF)
    {
        // A power change answers 1 in dwValue, and SetPower refusing turns into EINVAL.
        if (!SetPower(s, adapter, channel, f.bSubCmd == ENC_POWER_ON))
            return EINVAL;
        f.dwValue = 1;
    }
    else if (EnclosureValue(s.adapters[adapter].enclosure[channel], f.bSubCmd, &f.dwValue) != 0)
        return EINVAL;
    f.ReturnCode = RC_DONE;
    return 0;
}

int Create(SimState& s, void* buf)
{
    IOCTL_CREATE_FRAME& f = As<IOCTL_CREATE_FRAME>(buf);
    s.counters.creates++;
    // The request is kept in lastCreate as sent, before CreateArray sees it; dwStatus is 1 when
    // CreateArray returns a non-negative value.
    s.lastCreate = f.Create;
    f.Create.dwStatus = CreateArray(s, f.Create) >= 0 ? 1 : 0;
    f.ReturnCode = RC_DONE;
    return 0;
}

int Delete(SimState& s, void* buf)
{
    IOCTL_DELETE_FRAME& f = As<IOCTL_DELETE_FRAME>(buf);
    s.counters.deletes++;
    // dwStatus mirrors whether DeleteArray succeeded; the count rises even for a failed delete.
    f.Delete.dwStatus = DeleteArray(s, f.Delete.bPhysIndex) ? 1 : 0;
    f.ReturnCode = RC_DONE;
    return 0;
}

int Rename(SimState& s, void* buf)
{
    IOCTL_RENAME_FRAME& f = As<IOCTL_RENAME_FRAME>(buf);
    uint32_t g = f.Rename.aryid;
    // ReturnCode stays 0 unless the array index is in range, the array is defined and the new name
    // is not empty.
    f.ReturnCode = 0;
    if (g < MAX_ARRAYS && (s.arrays[g].blFlag & ARRAY_DEFINED) && f.Rename.aryname[0])
    {
        memcpy(s.arrays[g].Name, f.Rename.aryname, ARRAY_NAME_LENGTH);
        // The copy is fixed length, so a name that fills the whole field loses its last byte to
        // the terminator.
        s.arrays[g].Name[ARRAY_NAME_LENGTH - 1] = '\0';
        f.ReturnCode = kDone;
    }
    return 0;
}

int BatteryRequest(SimState& s, unsigned long code, void* buf)
{
    IOCTL_ADAPTER_FRAME& f = As<IOCTL_ADAPTER_FRAME>(buf);
    if (!HasAdapter(s, f.AdapterId))
        return EINVAL;
    const Battery& b = s.adapters[f.AdapterId].battery;
    // Battery answers come back in ReturnCode itself. The pack reads 0 without a module, and any
    // other code, in the table only the voltage request, returns the voltage.
    switch (code)
    {
    case IOCTL_BATTERY_MODULE:
        f.ReturnCode = b.module;
        break;
    case IOCTL_BATTERY_PACK:
        f.ReturnCode = b.module ? b.pack : 0;
        break;
    case IOCTL_CHARGE_STATUS:
        f.ReturnCode = b.chargeStatus;
        break;
    case IOCTL_CHARGE_CYCLE:
        f.ReturnCode = b.cycles;
        break;
    case IOCTL_BATTERY_TEMPERATURE:
        f.ReturnCode = b.temperature;
        break;
    default:
        f.ReturnCode = b.voltage;
        break;
    }
    return 0;
}

int Dimm(SimState& s, void* buf)
{
    IOCTL_DIMM_FRAME& f = As<IOCTL_DIMM_FRAME>(buf);
    if (!HasAdapter(s, f.AdapterId))
        return EINVAL;
    // Only DimmSize is written; ReturnCode keeps whatever the caller sent.
    f.DimmSize = s.adapters[f.AdapterId].dimmSize;
    return 0;
}

// A request whose answer is a setting word: in "number" (byte settings),
// in the ReturnCode (thresholds, write mode) or in "val" (switches).
enum class Form
{
    Number,
    Word,
    Switch
};

int GetSetting(SimState& s, unsigned long code, void* buf, Form form)
{
    uint32_t value = *SettingFor(s, code);
    // Switches answer in val with a done code; Number and Word both write the bare value over the
    // buffer's first word.
    if (form == Form::Switch)
    {
        As<IOCTL_VALUE_FRAME>(buf).val = value;
        As<IOCTL_VALUE_FRAME>(buf).ReturnCode = RC_DONE;
    }
    else
        As<uint32_t>(buf) = value;
    return 0;
}

int PutSetting(SimState& s, unsigned long code, void* buf)
{
    IOCTL_VALUE_FRAME& f = As<IOCTL_VALUE_FRAME>(buf);
    // A write mode above 1 is refused with ReturnCode 0 and the setting left unchanged; every
    // other value is stored as given.
    if (code == IOCTL_SET_WRITE_MODE && f.val > 1)
    {
        f.ReturnCode = 0;
        return 0;
    }
    *SettingFor(s, code) = f.val;
    f.ReturnCode = kDone;
    return 0;
}

struct Handler
{
    unsigned long code;
    // The frame size FrameSize reports, which bounds noise and garbling; 0 for the version
    // request, whose size FrameSize works out from the buffer.
    size_t size;
    int (*run)(SimState&, unsigned long, void*);
};

// Adapts a two-argument handler to the table's signature by dropping the code; capture-free
// lambdas convert to the plain function pointer.
#define SIMPLE(fn) [](SimState& s, unsigned long, void* b) { return fn(s, b); }

const Handler kHandlers[] = {
    {IOCTL_VERSION, 0, SIMPLE(Version)},
    {IOCTL_NUM_CONTROLLER, 4,
     [](SimState& s, unsigned long, void* b) {
         As<uint32_t>(b) = s.numAdapters;
         return 0;
     }},
    {IOCTL_GET_ARRAYS, sizeof(IOCTL_ARRAYS_FRAME),
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_ARRAYS_FRAME>(b);
         memcpy(f.Arrays, s.arrays, sizeof(f.Arrays));
         f.ReturnCode = RC_DONE;
         return 0;
     }},
    {IOCTL_GET_CONTROLLER, sizeof(IOCTL_CONTROLLER_FRAME), SIMPLE(Controller)},
    {IOCTL_GET_DISKBLOCKS, sizeof(IOCTL_DISKBLOCKS_FRAME),
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_DISKBLOCKS_FRAME>(b);
         memcpy(f.Blocks, s.blocks, sizeof(f.Blocks));
         f.ReturnCode = RC_DISKBLOCKS;
         return 0;
     }},
    {IOCTL_CHECK_INTEGRITY, sizeof(IOCTL_MORLIVEN_CHECKINTEGRITY_FRAME),
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_MORLIVEN_CHECKINTEGRITY_FRAME>(b);
         f.Status = Synchronise(s, f.bID, f.ulFlag);
         return 0;
     }},
    {IOCTL_REBUILD, sizeof(IOCTL_MORLIVEN_REBUILD_FRAME),
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_MORLIVEN_REBUILD_FRAME>(b);
         f.Status = Rebuild(s, f.bID, f.RebuildDisk, f.ulFlag);
         return 0;
     }},
    {IOCTL_ARRAY_STATUS, sizeof(IOCTL_ARRAYSTATUS_FRAME),
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_ARRAYSTATUS_FRAME>(b);
         memcpy(f.Status, s.status, sizeof(f.Status));
         f.ReturnCode = RC_DONE;
         return 0;
     }},
    {IOCTL_NOTIFY, sizeof(MORLIVENNOTIFICATION),
     [](SimState& s, unsigned long, void* b) {
         As<MORLIVENNOTIFICATION>(b) = s.notify;
         // The pending notification is handed over once and then cleared, so a second read gets
         // zeros.
         memset(&s.notify, 0, sizeof(s.notify));
         return 0;
     }},
    {IOCTL_GET_CHANNEL_THRESHOLD, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Number); }},
    {IOCTL_PUT_CHANNEL_THRESHOLD, 8, PutSetting},
    {IOCTL_GET_ORIGINAL_CHANNEL_COUNT, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Number); }},
    {IOCTL_PUT_ORIGINAL_CHANNEL_COUNT, 8, PutSetting},
    {IOCTL_PUT_MAINTENANCE_LENGTH, 8, PutSetting},
    {IOCTL_GET_MAINTENANCE_LENGTH, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Number); }},
    {IOCTL_EVENT_COUNT, 8,
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_VALUE_FRAME>(b);
         f.ReturnCode = RC_EVENT_COUNT;
         f.val = s.numEvents;
         return 0;
     }},
    {IOCTL_GET_EVENTS, sizeof(IOCTL_EVENTS_FRAME), SIMPLE(Events)},
    {IOCTL_SMART_STATUS, sizeof(IOCTL_DISK_FRAME), SIMPLE(Smart)},
    {IOCTL_HARDWARE_TYPE, sizeof(IOCTL_HARDWARE_FRAME), SIMPLE(Hardware)},
    {IOCTL_GET_SMART_CHECK, 8, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Switch); }},
    {IOCTL_SET_SMART_CHECK, 8, PutSetting},
    {IOCTL_ENCLOSURE, sizeof(IOCTL_ENCLOSURE_FRAME), SIMPLE(EnclosureRequest)},
    {IOCTL_CREATE_ARRAY, sizeof(IOCTL_CREATE_FRAME), SIMPLE(Create)},
    {IOCTL_DELETE_ARRAY, sizeof(IOCTL_DELETE_FRAME), SIMPLE(Delete)},
    {IOCTL_SET_SYNC_RATE, 8, [](SimState& s, unsigned long c, void* b) { return Rate(s, c, b, true); }},
    {IOCTL_GET_SYNC_RATE, 8, [](SimState& s, unsigned long c, void* b) { return Rate(s, c, b, false); }},
    {IOCTL_SET_REBUILD_RATE, 8, [](SimState& s, unsigned long c, void* b) { return Rate(s, c, b, true); }},
    {IOCTL_GET_REBUILD_RATE, 8, [](SimState& s, unsigned long c, void* b) { return Rate(s, c, b, false); }},
    {IOCTL_EXPANCONV, sizeof(IOCTL_MORLIVEN_EXPANCONV_FRAME),
     [](SimState& s, unsigned long, void* b) {
         auto& f = As<IOCTL_MORLIVEN_EXPANCONV_FRAME>(b);
         f.Status = ExpandConvert(s, f);
         return 0;
     }},
    {IOCTL_SET_EXPANCONV_RATE, 8, [](SimState& s, unsigned long c, void* b) { return Rate(s, c, b, true); }},
    {IOCTL_GET_EXPANCONV_RATE, 8, [](SimState& s, unsigned long c, void* b) { return Rate(s, c, b, false); }},
    {IOCTL_SET_WRITE_CACHE, 8, PutSetting},
    {IOCTL_GET_WRITE_CACHE, 8, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Switch); }},
    {IOCTL_SET_HOT_SPARES, 8, PutSetting},
    {IOCTL_GET_HOT_SPARES, 8, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Switch); }},
    {IOCTL_SET_HOT_SWAP, 8, PutSetting},
    {IOCTL_GET_HOT_SWAP, 8, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Switch); }},
    {IOCTL_SET_BUZZER, 8, PutSetting},
    {IOCTL_GET_BUZZER, 8, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Switch); }},
    {IOCTL_GET_READ_THRESHOLD, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Word); }},
    {IOCTL_GET_WRITE_THRESHOLD, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Word); }},
    {IOCTL_SET_READ_THRESHOLD, 8, PutSetting},
    {IOCTL_SET_WRITE_THRESHOLD, 8, PutSetting},
    {IOCTL_GET_SUBMIT_THRESHOLD, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Word); }},
    {IOCTL_SET_SUBMIT_THRESHOLD, 8, PutSetting},
    {IOCTL_GET_WRITE_MODE, 4, [](SimState& s, unsigned long c, void* b) { return GetSetting(s, c, b, Form::Word); }},
    {IOCTL_SET_WRITE_MODE, 8, PutSetting},
    {IOCTL_RENAME_ARRAY, sizeof(IOCTL_RENAME_FRAME), SIMPLE(Rename)},
    {IOCTL_BATTERY_MODULE, 8, BatteryRequest},
    {IOCTL_BATTERY_PACK, 8, BatteryRequest},
    {IOCTL_CHARGE_STATUS, 8, BatteryRequest},
    {IOCTL_CHARGE_CYCLE, 8, BatteryRequest},
    {IOCTL_BATTERY_TEMPERATURE, 8, BatteryRequest},
    {IOCTL_BATTERY_VOLTAGE, 8, BatteryRequest},
    {IOCTL_CLEAR_LOG, 4,
     [](SimState& s, unsigned long, void* b) {
         // Clearing the log only drops the count; the events' bytes stay until overwritten.
         s.numEvents = 0;
         As<uint32_t>(b) = kDone;
         return 0;
     }},
    {IOCTL_DIMM_SIZE, sizeof(IOCTL_DIMM_FRAME), SIMPLE(Dimm)},
    {IOCTL_CHECK_BUSY, 4,
     [](SimState& s, unsigned long, void* b) {
         As<uint32_t>(b) = s.busy;
         return 0;
     }},
    {IOCTL_RESET_HDINFO, 4,
     [](SimState&, unsigned long, void* b) {
         // Nothing in the model is reset; the request only reports done.
         As<uint32_t>(b) = kDone;
         return 0;
     }},
};

#undef SIMPLE

const Handler* FindHandler(unsigned long code)
{
    // Linear search; the first entry with the code wins.
    for (const Handler& h : kHandlers)
        if (h.code == code)
            return &h;
    return nullptr;
}

void FillNoise(SimState& s, void* buf, size_t size)
{
    uint8_t* p = static_cast<uint8_t*>(buf);
    for (size_t i = 0; i < size; i++)
    {
        // One linear congruential step per byte, taking bits 16 to 23 of the seed; the same seed
        // gives the same bytes, and the seed carries on across calls.
        s.noiseSeed = s.noiseSeed * 1103515245u + 12345u;
        p[i] = static_cast<uint8_t>(s.noiseSeed >> 16);
    }
}

Fault* ArmedFault(SimState& s, unsigned long code)
{
    // The first fault for this code with uses left; a fault whose count reached 0 is ignored.
    for (Fault& f : s.faults)
        if (f.code == code && f.remaining)
            return &f;
    return nullptr;
}

void AppendLines(std::string& text, const DeviceLine* lines, size_t n, const SimState& s, bool block)
{
    // The driver's own line goes only into the block list and only while the driver is loaded;
    // otherwise placed starts true and nothing is inserted.
    bool placed = !block || !s.driverLoaded;
    char line[64];
    for (size_t i = 0; i < n; i++)
    {
        // Inserted before the first entry with a larger major, after any with the same one: major
        // 240 lands between 65 and 254, and one above 259 goes last through the check below.
        if (!placed && s.major < lines[i].major)
        {
            snprintf(line, sizeof(line), "%3d zel_st\n", s.major);
            text += line;
            placed = true;
        }
        snprintf(line, sizeof(line), "%3d %s\n", lines[i].major, lines[i].name);
        text += line;
    }
    if (!placed)
    {
        snprintf(line, sizeof(line), "%3d zel_st\n", s.major);
        text += line;
    }
}
} // namespace

std::string DevicesText(const SimState& s)
{
    // A stored text replaces the generated one, read up to its first NUL or the buffer's end.
    if (s.useDevicesText)
        return std::string(s.devicesText, strnlen(s.devicesText, sizeof(s.devicesText)));
    std::string text = "Character devices:\n";
    AppendLines(text, kCharDevices, std::size(kCharDevices), s, false);
    text += "\nBlock devices:\n";
    AppendLines(text, kBlockDevices, std::size(kBlockDevices), s, true);
    return text;
}

const char kNodePath[] = "/dev/zeldev";

bool IsNodePath(const char* path)
{
    if (!path)
        return false;
    size_t n = strlen(kNodePath);
    // Matches the node path itself or the path with a dot and at least one more character:
    // "/dev/zeldev.new" matches, while "/dev/zeldev." and "/dev/zeldevx" do not.
    return strncmp(path, kNodePath, n) == 0 && (path[n] == '\0' || (path[n] == '.' && path[n + 1] != '\0'));
}

namespace
{
struct NodeSlot
{
    // Pointers into the state, so writing through a slot changes the node itself.
    uint32_t* exists;
    uint32_t* mode;
    uint64_t* dev;
    bool device; // the device node itself, not one beside it
};

// The slot of a node path; with make, a free slot for a new node beside
// the device node.  False when there is none.
bool FindNode(SimState& s, const char* path, bool make, NodeSlot* slot)
{
    // The device node has fixed fields in the state; only other paths use the side-node table.
    if (strcmp(path, kNodePath) == 0)
    {
        *slot = NodeSlot{&s.nodeExists, &s.nodeMode, &s.nodeDev, true};
        return true;
    }
    SideNode* spare = nullptr;
    for (SideNode& n : s.sideNodes)
    {
        if (n.exists && strncmp(n.name, path, sizeof(n.name)) == 0)
        {
            *slot = NodeSlot{&n.exists, &n.mode, &n.dev, false};
            return true;
        }
        // The first unused slot is remembered so a new node can take it without a second pass.
        if (!n.exists && !spare)
            spare = &n;
    }
    // The name must fit with its terminator; the slot is only named here, and the caller sets
    // exists.
    if (!make || !spare || strlen(path) >= sizeof(spare->name))
        return false;
    snprintf(spare->name, sizeof(spare->name), "%s", path);
    *slot = NodeSlot{&spare->exists, &spare->mode, &spare->dev, false};
    return true;
}
} // namespace

int MakeNode(SimState& s, const char* path, mode_t mode, dev_t dev, mode_t mask)
{
    NodeSlot n;
    // ENOSPC covers both a full side-node table and a name too long for a slot.
    if (!FindNode(s, path, true, &n))
        return ENOSPC;
    if (*n.exists)
        return EEXIST;
    s.counters.mknods++;
    // Every mknod counts, and one with another mode or a device number other than major shifted
    // left by 8 also counts as bad. The stored mode keeps the type bits and drops the mask's bits
    // from the permissions: block type with 0666 and mask 022 gives 0644.
    if (mode != kNodeMode || dev != static_cast<dev_t>(s.major) << 8)
        s.counters.badMknods++;
    *n.exists = 1;
    *n.mode = (mode & S_IFMT) | (mode & 07777 & ~mask);
    *n.dev = dev;
    return 0;
}

int RemoveNode(SimState& s, const char* path)
{
    NodeSlot n;
    if (!FindNode(s, path, false, &n) || !*n.exists)
        return ENOENT;
    *n.exists = 0;
    // Only the device node's removal is counted.
    if (n.device)
        s.counters.nodeUnlinks++;
    return 0;
}

int RenameNode(SimState& s, const char* from, const char* to)
{
    NodeSlot a;
    if (!FindNode(s, from, false, &a) || !*a.exists)
        return ENOENT;
    if (strcmp(from, to) == 0)
        return 0;
    uint32_t mode = *a.mode;
    uint64_t dev = *a.dev;
    *a.exists = 0;
    // The source is cleared before the destination is looked up, so its own slot can serve as the
    // free one; an existing destination is overwritten.
    NodeSlot b;
    if (!FindNode(s, to, true, &b))
    {
        *a.exists = 1;
        // The source is restored when no slot is free, leaving the nodes as they were.
        return ENOSPC;
    }
    *b.exists = 1;
    *b.mode = mode;
    *b.dev = dev;
    // Only a rename onto the device node is counted.
    if (b.device)
        s.counters.nodeRenames++;
    return 0;
}

int ChangeNodeMode(SimState& s, const char* path, mode_t mode)
{
    // Only permission bits change; the file-type bits stay as created.
    NodeSlot n;
    if (!FindNode(s, path, false, &n) || !*n.exists)
        return ENOENT;
    *n.mode = (*n.mode & S_IFMT) | (mode & 07777);
    return 0;
}

int StatNode(SimState& s, const char* path, struct stat* st)
{
    NodeSlot n;
    if (!FindNode(s, path, false, &n) || !*n.exists)
        return ENOENT;
    // Every field but mode, device, link count and block size reads zero.
    memset(st, 0, sizeof(*st));
    st->st_mode = *n.mode;
    st->st_rdev = static_cast<dev_t>(*n.dev);
    st->st_nlink = 1;
    st->st_blksize = 4096;
    return 0;
}

namespace
{
int CheckNode(const SimState& s)
{
    // Checks run in this order, so a missing node reports ENOENT even when the driver is gone, and
    // a wrong type gives EACCES before any device check.
    if (!s.nodeExists)
        return ENOENT;
    if ((s.nodeMode & S_IFMT) != S_IFBLK || s.nodeRefused)
        return EACCES;
    // The node's device number must equal major shifted left by 8 for the open to reach the
    // driver.
    if (!s.driverLoaded || s.nodeDev != static_cast<uint64_t>(s.major) << 8)
        return ENXIO;
    return 0;
}
} // namespace

int OpenNode(SimState& s)
{
    int err = CheckNode(s);
    if (err)
    {
        s.counters.nodeOpenFailures++;
        return err;
    }
    s.counters.nodeOpens++;
    return 0;
}

size_t FrameSize(unsigned long code, const void* buf)
{
    // The version request's size depends on the first word it was sent with; unknown codes give 0.
    if (code == IOCTL_VERSION)
        return *static_cast<const uint32_t*>(buf) == RC_PRESET ? sizeof(StructNUMBER) : sizeof(StrDriverVersion);
    const Handler* h = FindHandler(code);
    return h ? h->size : 0;
}

int DriverIoctl(SimState& s, unsigned long code, void* buf)
{
    // Counted before any check, so refused and failed requests count too.
    s.counters.ioctls++;
    // A descriptor opened before the driver went away answers nothing more.
    if (!s.driverLoaded)
        return ENXIO;
    const Handler* h = FindHandler(code);
    if (!h || !buf)
        return EINVAL;
    if (Fault* f = ArmedFault(s, code))
    {
        // Each hit uses up one count. Fail answers EIO, and Garbage fills the frame with noise and
        // reports success, both without running the handler; any other mode only uses the count up
        // and the request runs as usual.
        f->remaining--;
        if (f->mode == FaultMode::Fail)
            return EIO;
        if (f->mode == FaultMode::Garbage)
        {
            FillNoise(s, buf, FrameSize(code, buf));
            return 0;
        }
    }
    // Measured before the handler writes: the version request's size
    // follows from what the caller put in.
    size_t size = FrameSize(code, buf);
    int err = h->run(s, code, buf);
    // Garbling applies only to successful answers.
    if (!err)
        GarbleAnswer(s, buf, size);
    return err;
}

void RecordWrite(RecordedWrite* list, uint32_t* count, uint32_t max, const char* data, size_t length)
{
    // A full list drops its oldest entry by shifting the rest down, keeping the newest max writes
    // in order; max must be at least 1.
    if (*count == max)
    {
        memmove(&list[0], &list[1], sizeof(RecordedWrite) * (max - 1));
        (*count)--;
    }
    RecordedWrite& w = list[(*count)++];
    memset(&w, 0, sizeof(w));
    // Text longer than the entry is cut, and length records the kept part, not the original.
    w.length = static_cast<uint32_t>(std::min<size_t>(length, sizeof(w.text)));
    memcpy(w.text, data, w.length);
}

void RecordScsiWrite(SimState& s, const char* data, size_t length)
{
    RecordWrite(s.scsi, &s.numScsi, kMaxScsiWrites, data, length);
}

bool SetFault(SimState& s, uint32_t code, FaultMode mode, uint32_t count)
{
    if (!FindHandler(code))
        return false;
    Fault* slot = nullptr;
    // Reuses the last slot already holding this code, or else the first slot with no uses left.
    // The loop does not stop early, so a later match replaces an earlier free slot, and a count of
    // 0 leaves the fault disarmed.
    for (Fault& f : s.faults)
        if (f.code == code || (!slot && f.remaining == 0))
            slot = &f;
    if (!slot)
        return false;
    *slot = Fault{code, mode, count};
    return true;
}

} // namespace zelsim
