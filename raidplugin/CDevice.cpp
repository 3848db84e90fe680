/*
 * Gives every hardware river its common steps: Create stores the handle, disk and adapter keys,
 * names the river through Init, then writes properties and methods, and OnRefresh writes both
 * again with methods first. The child helpers walk direct children with GetNextRiver from position
 * 1 and filter on the type given at construction; LocateChild instead compares GetType and also
 * searches grandchildren. A subclass's scan combines them: it builds a keep list, PruneChildren
 * deletes the children missing from it and OrderChildren moves the kept ones behind the rest.
 */
#include "CDevice.h"

#include "PluginState.h"

#include <cstdio>

int CDevice::Create(CDevice* parent, const char* name, unsigned long handle, unsigned long diskID,
                    unsigned long adapterID)
{
    m_Handle = handle;
    m_diskID = diskID;
    m_adapterID = adapterID;
    // When Init fails, the keys are already stored but no property or method is written.
    if (!Init(parent, name, m_I2ODeviceType))
        return 0;
    InitialProperty();
    InitialMethod();
    return 1;
}

void CDevice::OnClockTick() {}

int CDevice::InitialMethod() { return 1; }

int CDevice::InitialProperty() { return 1; }

void CDevice::OnRefresh()
{
    InitialMethod();
    InitialProperty();
}

void CDevice::Display()
{
    printf("The Device's content is:\n");
    printf("Name:\t\t%s\n", GetName().GetBuffer());
    printf("type:\t\t%d\n", m_I2ODeviceType);
    printf("Handle\t\t%lu\n", m_Handle);
    printf("diskID\t\t%lu\n", m_diskID);
    printf("adapterId\t%lu\n", m_adapterID);
    printf("----------------------------------------\n");
}

CDevice* CDevice::FindDevice(const char* name)
{
    CDrop* drop = FindDrop(name);
    if (!drop || !drop->IsObject())
        return nullptr;
    return dynamic_cast<CDevice*>(drop->GetChild());
}

CDevice* CDevice::FindDevice(unsigned long handle, int type)
{
    int pos = 1;
    CDrop* drop = nullptr;
    while (CRiver* river = GetNextRiver(pos, drop))
    {
        CDevice* child = dynamic_cast<CDevice*>(river);
        if (child && child->m_Handle == handle && child->m_I2ODeviceType == type)
            return child;
    }
    return nullptr;
}

CDevice* CDevice::LocateChild(CDevice* target, int type)
{
    int pos = 1;
    CDrop* drop = nullptr;
    while (CRiver* river = GetNextRiver(pos, drop))
    {
        CDevice* child = dynamic_cast<CDevice*>(river);
        if (!child)
            continue;
        // Both the pointer and the type must match; a child of another type is still searched
        // below.
        if (child == target && child->GetType() == type)
            return child;
        if (CDevice* found = child->LocateChild(target, type))
            return found;
    }
    return nullptr;
}

CDevice* CDevice::FindByIdentity(const char* text, int type)
{
    long identity = 0;
    // Only a positive identity that fits in an int passes, so the cast below cannot overflow.
    if (!ReadNumber(text, identity) || identity <= 0 || identity > 0x7FFFFFFF)
        return nullptr;
    CDevice* target = dynamic_cast<CDevice*>(FromIdentity(static_cast<int>(identity)));
    // The object must also lie below this one: an identity naming an object elsewhere gives null.
    return target ? LocateChild(target, type) : nullptr;
}

void CDevice::PruneChildren(int type, const TPtrList<CDevice>& keep)
{
    int pos = 1;
    CDrop* drop = nullptr;
    while (CRiver* river = GetNextRiver(pos, drop))
    {
        CDevice* child = dynamic_cast<CDevice*>(river);
        if (!child || child->m_I2ODeviceType != type || keep.Find(child))
            continue;
        // GetNextRiver leaves pos negative after the last child, so a deletion there ends the walk
        // instead of stepping back.
        bool last = pos < 0;
        child->IssueNotification(NOTICE_REMOVED);
        DeleteDrop(drop);
        if (last)
            break;
        // The walk goes on from the drop that took the deleted one's place.
        --pos;
    }
}

void CDevice::RemoveChild(CDevice* child)
{
    CDrop* drop = FindDrop(child->GetName());
    if (!drop || drop->GetChild() != child)
        return;
    child->IssueNotification(NOTICE_REMOVED);
    DeleteDrop(drop);
}

void CDevice::OrderChildren(const TPtrList<CDevice>& order)
{
    // TPtrList positions count from 1; each kept child is moved to the tail in turn, so they end
    // in list order.
    for (int i = 1; i <= order.GetCount(); ++i)
    {
        CDevice* child = order.GetAt(i);
        CDrop* drop = FindDrop(child->GetName());
        if (drop && drop->GetChild() == child)
            MoveToTail(drop);
    }
}

void CDevice::CollectChildren(int type, TPtrList<CDevice>& list)
{
    int pos = 1;
    CDrop* drop = nullptr;
    while (CRiver* river = GetNextRiver(pos, drop))
    {
        CDevice* child = dynamic_cast<CDevice*>(river);
        if (child && child->m_I2ODeviceType == type)
            list.AppendTail(child);
    }
}

void CDevice::TickChildren(int type)
{
    int pos = 1;
    CDrop* drop = nullptr;
    while (CRiver* river = GetNextRiver(pos, drop))
    {
        CDevice* child = dynamic_cast<CDevice*>(river);
        if (child && child->m_I2ODeviceType == type)
            child->OnClockTick();
    }
}

CDevice* CDevice::ListChild(CDevice* child, bool created)
{
    // Held for the moment, so a child that is not listed is destroyed here.
    child->AddRef();
    bool listed = created && AddRiver(child);
    child->Release();
    return listed ? child : nullptr;
}

void CDevice::DiskSizeToBuffer(unsigned long sectors, char* buffer, int length)
{
    // Sectors are 512 bytes, so 2048 make a megabyte and 0x200000 a gigabyte.
    const unsigned long gb = sectors / 0x200000;
    const unsigned long mb = sectors / 2048;
    // The fraction is counted in whole megabytes of the remainder, scaled to thousandths.
    const unsigned long gbThousandths = (sectors % 0x200000) / 2048 * 1000 / 1024;
    const unsigned long mbThousandths = (sectors % 2048) / 2 * 1000 / 1024;
    // Over 10 GB only gigabytes, from 1 GB both units, from 10 MB whole megabytes, from 1 MB a
    // fraction, below that kilobytes. For 0x300000 sectors: gb 1, remainder 0x100000 gives 512 MB,
    // thousandths 500, mb 1536, so "1.500 GB (1536 MB)".
    if (sectors > 0x13FFFFF)
        snprintf(buffer, length, "%lu.%03lu GB", gb, gbThousandths);
    else if (sectors > 0x1FFFFF)
        snprintf(buffer, length, "%lu.%03lu GB (%lu MB)", gb, gbThousandths, mb);
    else if (sectors > 0x4FFF)
        snprintf(buffer, length, "%lu MB", mb);
    else if (sectors > 0x7FF)
        snprintf(buffer, length, "%lu.%3lu MB", mb, mbThousandths);
    else
        snprintf(buffer, length, "%lu KB", sectors / 2);
}
