/*
 * Builds one RAID adapter's object tree and keeps it in step with the driver. The constructor
 * registers the object in a shared list and reads start values from the driver and the profile,
 * Create names the adapter and builds its children, and InitialProperty publishes those values.
 * CreateChannelObjects walks the channel indices, reusing, refreshing or creating IDE, enclosure
 * and battery channels, and hands the survivors to PruneChildren; CreateArrayChannel then appends
 * the arrays in driver order before the children are reordered. OnClockTick rescans everything;
 * PollDriver calls it when the driver flags an update, and Resync calls it after a change.
 * CheckBattery republishes changed battery readings and sends a notice on change or after a long
 * run of unchanged polls.
 */
#include "CIOP.h"

#include "BatteryStatus.h"
#include "CArray.h"
#include "CEnclosureChannel.h"
#include "CIDEChannel.h"
#include "CProfile.h"
#include "PluginState.h"

#include <cstdio>

// Becomes true as soon as any adapter tries to create a battery channel, even if that channel's
// Create then fails.
bool CIOP::m_hasBattery = false;

namespace
{
// Indices 0 to 3 are IDE channels, 4 the enclosure, 5 the array channel and 6 the battery;
// CreateChannelObjects walks them in that order.
const unsigned long kIdeChannels = 4;
const unsigned long kEnclosureIndex = 4;
const unsigned long kArrayChannelIndex = 5;
const unsigned long kBatteryIndex = 6;
const int kMaxArrays = 8;
// A low byte of 255 in a driver answer marks a setting the driver does not support;
// ReadStartValues then keeps the member's default.
const int kUnsupported = 255;
const int kDefaultMaintenance = 4;
// With no change, CheckBattery still sends a notice once this many polls have gone by.
const int kNoticeEveryPolls = 180;
const int kVersionLength = 256;
// Holds "Ary" plus the position digits; snprintf truncates rather than overrun it.
const int kGeneratedLength = 16;

// The name of an array that has no usable name of its own.
void NameByPosition(char (&name)[kGeneratedLength], int position)
{
    // Positions are zero-based, so position 0 gives "Ary1".
    snprintf(name, sizeof name, "Ary%d", position + 1);
}
} // namespace

TPtrList<CIOP>& CIOP::AllIOPs()
{
    // A function-local static, so the list exists before the first adapter is constructed,
    // whatever the order of static initialisation.
    static TPtrList<CIOP> iops;
    return iops;
}

CIOP::CIOP(unsigned long adapter) : CChannel(TYPE_ADAPTER), m_AdapterID(adapter)
{
    // Listed before the adapter is selected, so the object is listed even when SelectAdapter fails
    // and its settings keep their member defaults.
    AllIOPs().AppendTail(this);
    if (SelectAdapter(adapter))
        ReadStartValues();
}

CIOP::~CIOP()
{
    TPtrList<CIOP>& iops = AllIOPs();
    // FindIndex locates this object by pointer.
    iops.RemoveAt(iops.FindIndex(this));
}

// Inverts the percentage onto the channel scale with integer division: 25 percent of 8 channels
// gives (100 - 25) * 8 / 100 = 6; 100 percent gives 0.
int CIOP::UIToDriver(int percent, int channels) { return (100 - percent) * channels / 100; }

int CIOP::DriverToUI(int threshold, int channels)
{
    // With no original channel count the ratio cannot be formed, so a middle value of 50 is shown.
    if (channels == 0)
        return 50;
    // A threshold beyond the scale still shows as a percentage.
    int percent = static_cast<int>(100 - static_cast<double>(threshold) / channels * 100);
    // Example: threshold 6 with 8 channels gives 100 - 75 = 25; threshold 10 gives -25, clamped to
    // 0.
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

// Each value is taken only when its driver call succeeds, otherwise the member keeps its default;
// the channel count is read first because the UI threshold is derived from it.
void CIOP::ReadStartValues()
{
    int value = 0;
    if (ApiOk(raOriginalChannelCount(reGET, &value)))
        m_bOriginalChannelCount = value;
    if (ApiOk(raChannelThreshold(reGET, &value)))
    {
        m_iChannelThresholdDriver = value;
        m_iChannelThresholdUI = DriverToUI(value, m_bOriginalChannelCount);
    }
    {
        CProfile profile;
        int setting = 0;
        profile.GetProfile("MV7000", "WRITEBACKCACHE", &setting);
        m_bEnableDiskCache = setting != 0;
        // Reset before the second read so the first key's value cannot carry over into it.
        setting = 0;
        profile.GetProfile("MV7000", "DISABLEHOTSPARE", &setting);
        m_bDisableHotSpare = setting != 0;
    }
    BOOL smart = 0;
    if (ApiOk(raSmartCheckEnabled(reGET, &smart)))
        m_bEnableSmart = smart != 0;
    if (ApiOk(raMaintenanceLength(reGET, &value)))
        m_iMaintenanceLength = (value & 0xFF) == kUnsupported ? kDefaultMaintenance : value;
    ULONG threshold = 0;
    // One variable serves all three reads; a failed or unsupported answer leaves the member
    // untouched.
    if (ApiOk(raReadThreshold(reGET, &threshold)) && (threshold & 0xFF) != kUnsupported)
        m_ulReadThreshold = threshold;
    if (ApiOk(raWriteThreshold(reGET, &threshold)) && (threshold & 0xFF) != kUnsupported)
        m_ulWriteThreshold = threshold;
    if (ApiOk(raSubmitChannelThreshold(reGET, &threshold)) && (threshold & 0xFF) != kUnsupported)
        m_ulSubmitChannelThreshold = threshold;
    raeWriteMode mode = reNotSupport;
    // On failure m_ulWriteMode keeps its all-ones default.
    if (ApiOk(raWriteMode(reGET, &mode)))
        m_ulWriteMode = static_cast<unsigned long>(mode);
}

// Returns 0 only when the base Create fails; a failed SelectAdapter still returns 1 but leaves the
// adapter with no channel or array children.
int CIOP::Create(const char* name)
{
    if (!CDevice::Create(nullptr, name, m_AdapterID, static_cast<unsigned long>(-1), m_AdapterID))
        return 0;
    // The adapter index doubles as the object's id and its controller id.
    m_id = m_AdapterID;
    m_controllerID = m_AdapterID;
    if (SelectAdapter(m_AdapterID))
        CreateChannelObjects();
    return 1;
}

// Publishes what ReadStartValues read, so it relies on the constructor; GetPCIBus carries the UI
// percentage, not the driver threshold.
int CIOP::InitialProperty()
{
    SetPropertyString("Morliven", DT_P_READ, "%s", "yes");
    SetPropertyInt("HasEvent", DT_P_READ, 3);
    WriteControllerInfo();
    char version[kVersionLength] = "";
    char timestamp[kVersionLength] = "";
    // The version is published only when the call succeeds; the timestamp is read but not
    // published.
    if (ApiOk(raGetDriverVersion(version, timestamp)))
        SetPropertyString("DV", DT_P_READ, "%s", version);
    SetPropertyString("HardWare", DT_P_READ, "%s", "MorlivenQv7");
    SetPropertyInt("GetSmart", DT_P_READ, m_bEnableSmart);
    SetPropertyInt("GetPCIBus", DT_P_READ, m_iChannelThresholdUI);
    SetPropertyInt("GetCachePolicy", DT_P_READ, m_bEnableDiskCache);
    SetPropertyInt("GetDisableHotSpare", DT_P_READ, m_bDisableHotSpare);
    SetPropertyInt("GetMaintenanceRate", DT_P_READ, m_iMaintenanceLength);
    SetPropertyInt("ReadThreshold", DT_P_READ, static_cast<int>(m_ulReadThreshold));
    SetPropertyInt("WriteThreshold", DT_P_READ, static_cast<int>(m_ulWriteThreshold));
    SetPropertyInt("SubmitChannelThreshold", DT_P_READ, static_cast<int>(m_ulSubmitChannelThreshold));
    SetPropertyInt("WriteMode", DT_P_READ, static_cast<int>(m_ulWriteMode));
    return 1;
}

void CIOP::WriteControllerInfo()
{
    rasControllerInfo info;
    // When the controller info cannot be read, none of the resource properties is set.
    if (!ApiOk(raGetControllerInfo(static_cast<int>(m_AdapterID), &info)))
        return;
    SetPropertyInt("IRQ", DT_P_READ, static_cast<int>(info.IRQ));
    SetPropertyString("RBA", DT_P_READ, "0x%08X", info.BIOSMemStart);
    SetPropertyString("BMB", DT_P_READ, "0x%4X", info.BusMasterBase);
    SetPropertyString("QVSdramAddress", DT_P_READ, "0x%8X", info.BaseAddressSDRAM);
    SetPropertyString("QVHDMAAddress", DT_P_READ, "0x%8X", info.BaseAddressXOR);
    SetPropertyString("QVSEQAddress", DT_P_READ, "0x%8X", info.BaseAddressSEQ);
    SetPropertyString("QVATAAddress", DT_P_READ, "0x%8X", info.BaseAddressATA);
    SetPropertyString("QVMMIOAddress", DT_P_READ, "0x%8X", info.BaseAddressMMIO);
}

// Walks indices 0 up to the driver's channel count plus two, capped at the battery index, keeps or
// creates one channel per index in pass, then prunes each channel type against pass.
void CIOP::CreateChannelObjects()
{
    int channels = 0;
    if (!SelectAdapter(m_AdapterID) || !ApiOk(raGetMaxChannelsPerAdapter(&channels)))
        return;
    TPtrList<CDevice> pass;
    unsigned long arrayChannel = static_cast<unsigned long>(-1);
    const int types[] = {TYPE_CHANNEL, TYPE_ENCLOSURE_CHANNEL, TYPE_BATTERY_CHANNEL};
    // Example: 4 channels give indices 0 to 6; 2 give 0 to 4, so indices 2 and 3 create nothing,
    // and the array channel and battery are never reached.
    for (unsigned long i = 0; i <= static_cast<unsigned long>(channels) + 2 && i <= kBatteryIndex; ++i)
    {
        CDevice* channel = nullptr;
        // Tries the three types in order and keeps the first match.
        for (int type : types)
            if (!channel)
                channel = FindDevice(i, type);
        // An existing battery channel leaves pass when the driver answers that there is no
        // battery, so the prune removes it; a failed query keeps it.
        if (channel && i == kBatteryIndex && BatteryAbsent())
            channel = nullptr;
        else if (channel)
        {
            // Rescanned, so disks pulled or put in since show as they are.
            channel->OnRefresh();
            channel->IssueNotification(NOTICE_CHANGED);
        }
        else if (i < kIdeChannels && i < static_cast<unsigned long>(channels))
            channel = CreateIDEChannel(i);
        else if (i == kEnclosureIndex)
            channel = CreateEnclosureChannel(i);
        else if (i == kArrayChannelIndex)
            arrayChannel = i;
        else if (i == kBatteryIndex && BatteryPresent())
            channel = CreateBatteryChannel(i);
        // A failed creation returns null and stays out of pass; index 5 only records arrayChannel.
        if (channel)
            pass.AppendTail(channel);
    }
    // All three prunes use the same pass list, which holds channels of every type.
    PruneChildren(TYPE_CHANNEL, pass);
    PruneChildren(TYPE_ENCLOSURE_CHANNEL, pass);
    PruneChildren(TYPE_BATTERY_CHANNEL, pass);
    // Channels first by index, then the arrays, as a first walk lists them.
    CreateArrayChannel(arrayChannel, pass);
    OrderChildren(pass);
}

CDevice* CIOP::CreateIDEChannel(unsigned long index)
{
    char name[16];
    // m_iChannel only increases here, so a channel recreated after a prune gets a new name such as
    // "ch5".
    snprintf(name, sizeof name, "ch%i", ++m_iChannel);
    CIDEChannel* channel = new CIDEChannel;
    return ListChild(channel, channel->Create(this, name, index, m_AdapterID));
}

CDevice* CIOP::CreateEnclosureChannel(unsigned long index)
{
    char name[24];
    snprintf(name, sizeof name, "enclosure%d", ++m_iEnclosure);
    CEnclosureChannel* channel = new CEnclosureChannel;
    return ListChild(channel, channel->Create(this, name, index, m_AdapterID));
}

// True only on a successful answer of no module, or of a module with no pack; if either query
// fails the answer is false.
bool CIOP::BatteryAbsent()
{
    BOOL module = 0;
    BOOL pack = 0;
    if (!ApiOk(raCheckBatteryBackModule(m_AdapterID, &module)))
        return false;
    return !module || (ApiOk(raCheckBatteryPack(m_AdapterID, &pack)) && !pack);
}

// Both queries must succeed and report presence; any failure counts as no battery, so no channel
// is made.
bool CIOP::BatteryPresent()
{
    BOOL module = 0;
    BOOL pack = 0;
    return ApiOk(raCheckBatteryBackModule(m_AdapterID, &module)) && module &&
           ApiOk(raCheckBatteryPack(m_AdapterID, &pack)) && pack;
}

CDevice* CIOP::CreateBatteryChannel(unsigned long index)
{
    m_hasBattery = true;
    CBatteryChannel* battery = new CBatteryChannel;
    if (!ListChild(battery, battery->Create(this, "battery", index, m_AdapterID)))
        return nullptr;
    // Seeds m_Battery from the new channel so that CheckBattery's first comparison starts from
    // this reading.
    m_Battery = battery->GetReading();
    return battery;
}

// The first index given is latched in m_IDArrayChannel, and a different later index skips the
// rescan. Example: latched 5, given 5, rescans; given none, rescans and resets the latch to none.
void CIOP::CreateArrayChannel(unsigned long index, TPtrList<CDevice>& listed)
{
    const unsigned long none = static_cast<unsigned long>(-1);
    int count = 0;
    int logical[kMaxArrays];
    bool skip = m_IDArrayChannel != none && index != none && index != m_IDArrayChannel;
    if (!skip)
        m_IDArrayChannel = index;
    // Arrays are removed only on what the driver said, never because it
    // could not be asked.
    if (skip || !SelectAdapter(m_AdapterID) || !ApiOk(raEnumerateAllArrays(&count, logical)))
    {
        // On a skip or a failed query, the arrays already in the tree go into listed.
        CollectChildren(TYPE_ARRAY, listed);
        return;
    }
    TPtrList<CDevice> found;
    // At most kMaxArrays entries are read.
    for (int i = 0; i < count && i < kMaxArrays; ++i)
    {
        int physical = -1;
        // An array whose physical id cannot be mapped stays out of found.
        if (!ApiOk(raMapLogicalToPhysicalArray(logical[i], &physical)))
            continue;
        // Objects are found by physical id but addressed by logical id, which can differ from one
        // scan to the next, hence SetLogicalID.
        CArray* array = dynamic_cast<CArray*>(FindDevice(static_cast<unsigned long>(physical), TYPE_ARRAY));
        if (array && MisNamed(array, logical[i], i))
        {
            // The misnamed object is dropped so that a fresh one, named by ChosenName, is made
            // below.
            RemoveChild(array);
            array = nullptr;
        }
        if (array)
            array->SetLogicalID(static_cast<unsigned long>(logical[i]));
        // CreateArrayObject returns null when the array info cannot be read.
        found.AppendTail(array ? array : CreateArrayObject(logical[i], i));
    }
    PruneChildren(TYPE_ARRAY, found);
    // found is walked from 1 to its count, so GetAt is one-based.
    for (int i = 1; i <= found.GetCount(); ++i)
        listed.AppendTail(found.GetAt(i));
}

// Example: driver name "Data" held by no drop, or by holder's own drop, gives "Data"; held by
// another object's drop, or by any drop when holder is null, gives the generated name.
const char* CIOP::ChosenName(const rasArrayInfo& info, const char* generated, CRiver* holder)
{
    // A name no drop can carry, or one another object already has, would
    // hide the array or another object.
    if (!info.Name[0] || !CDrop::IsValidName(info.Name))
        return generated;
    CDrop* drop = FindDrop(info.Name);
    return drop && (!holder || drop->GetChild() != holder) ? generated : info.Name;
}

bool CIOP::MisNamed(CArray* array, int logical, int position)
{
    rasArrayInfo info;
    // Only an array whose GetName matches its GetAryName is checked; otherwise, or when the info
    // cannot be read, it is never reported misnamed.
    if (array->GetName() != array->GetAryName().GetBuffer() || !ApiOk(raGetArrayInfo(logical, &info)))
        return false;
    char generated[kGeneratedLength];
    NameByPosition(generated, position);
    // array is passed as holder, so its own drop does not force the generated name.
    return array->GetName() != ChosenName(info, generated, array);
}

CDevice* CIOP::CreateArrayObject(int logical, int position)
{
    rasArrayInfo info;
    if (!ApiOk(raGetArrayInfo(logical, &info)))
        return nullptr;
    char generated[kGeneratedLength];
    NameByPosition(generated, position);
    if (!info.Name[0])
        raRenameArray(static_cast<ULONG>(logical), reinterpret_cast<UCHAR*>(generated));
    // A null holder means any drop already carrying the driver's name forces the generated name.
    const char* name = ChosenName(info, generated, nullptr);
    CArray* array = new CArray;
    return ListChild(array, array->Create(this, name, static_cast<unsigned long>(logical), m_AdapterID));
}

// Channels and arrays are rebuilt, then the arrays ticked, and the notice goes last, so listeners
// see the finished tree.
void CIOP::OnClockTick()
{
    CreateChannelObjects();
    TickChildren(TYPE_ARRAY);
    IssueNotification(NOTICE_CHANGED);
}

void CIOP::PollDriver()
{
    BOOL update = 0;
    if (SelectAdapter(m_AdapterID) && ApiOk(raNeedUpdate(&update)) && update)
        OnClockTick();
}

void CIOP::Resync()
{
    // The API's tables are read again first; the tree then shows the
    // change at once, so a folder that refreshes on the notice finds it.
    BOOL update = 0;
    // The update flag is not checked; any successful query triggers the rescan. The adapter was
    // already selected by InvokeDispatch.
    if (ApiOk(raNeedUpdate(&update)))
        OnClockTick();
}

// Returns 1 even when the adapter cannot be selected and no enclosure is ticked.
int CIOP::CheckEnclosure()
{
    if (SelectAdapter(m_AdapterID))
        TickChildren(TYPE_ENCLOSURE_CHANNEL);
    return 1;
}

// Returns false and publishes nothing when the value is unchanged; otherwise stores it and
// republishes it as volatile, as text for the charge status.
bool CIOP::UpdateBatteryField(uint16_t& field, uint16_t value, const char* property, bool chargeText)
{
    if (field == value)
        return false;
    field = value;
    const unsigned volatileRead = DT_P_READ | DT_P_VOLATILE;
    if (chargeText)
        SetPropertyString(property, volatileRead, "%s", ChargeStatusText(value));
    else
        SetPropertyInt(property, volatileRead, value);
    return true;
}

int CIOP::CheckBattery()
{
    // A failed reopen returns 0 without counting the poll.
    if (!ReopenAdapter(m_AdapterID))
        return 0;
    bool changed = false;
    if (BatteryPresent())
    {
        // reading starts as a copy of the last readings, so any field ReadBattery does not fill
        // compares equal.
        tagBATTERYREADING reading = m_Battery;
        ReadBattery(m_AdapterID, reading);
        changed |= UpdateBatteryField(m_Battery.m_iTemperature, reading.m_iTemperature, "BatteryTemperature");
        changed |= UpdateBatteryField(m_Battery.m_iVoltage, reading.m_iVoltage, "BatteryVoltage");
        changed |= UpdateBatteryField(m_Battery.m_iChargeStatus, reading.m_iChargeStatus, "BatteryChargeStatus",
                                      true);
        changed |= UpdateBatteryField(m_Battery.m_iChargeCycle, reading.m_iChargeCycle, "BatteryChargeCycle");
    }
    // The battery object shows the same readings as the adapter.
    CBatteryChannel* battery = dynamic_cast<CBatteryChannel*>(FindDevice(kBatteryIndex, TYPE_BATTERY_CHANNEL));
    // Publish runs only when a value changed and a battery channel exists.
    if (changed && battery)
        battery->Publish(m_Battery);
    // Example: with nothing changed, a notice goes out on the 180th poll and then on every 179th,
    // since the counter restarts at 1.
    if (!changed && ++m_nBatteryPolls < kNoticeEveryPolls)
        return 0;
    m_nBatteryPolls = 1;
    IssueNotification(NOTICE_CHANGED);
    return 1;
}
