/*
 * Holds a group's devices in memory, loads and removes them through ZKGroupDeviceTable, and keeps
 * the group's check state consistent with theirs. A state set on the group runs down to the
 * devices and their channels; a change further down comes back through checkStateChange and is
 * counted again here. The group owns the objects in m_devices, so a pointer taken from devices()
 * or deviceAt() does not outlive a reload, its removal or the group.
 */
#include "zkgroup.h"

#include "zkgroupdevice.h"
#include "zkgrouptables.h"

#include "device/session/zkdevice.h"

#include <algorithm>

ZKGroup::ZKGroup(QObject *parent)
    : ZKModel_Base(GroupObject, parent)
{
}

ZKGroup::ZKGroup(const QString &name, ushort orderNum, QObject *parent)
    : ZKModel_Base(GroupObject, parent), Name(name), OrderNum(orderNum)
{
}

ZKGroup::ZKGroup(const ZKGroup &other, QObject *parent)
    : ZKModel_Base(GroupObject, parent), ID(other.ID), Name(other.Name)
{
}

ZKGroup::~ZKGroup()
{
    deleteDevices();
}

void ZKGroup::deleteDevices()
{
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        ZKGroupDevice *gd = m_devices.at(i);
        gd->setParent(nullptr);
        delete gd;
    }
    m_devices.clear();
}

ZKGroupDevice *ZKGroup::deviceAt(int i) const
{
    return i >= 0 && i < m_devices.size() ? m_devices.at(i) : nullptr;
}

bool ZKGroup::setCheckState(int state)
{
    for (ZKGroupDevice *gd : std::as_const(m_devices))
        gd->setCheckState(state);
    // Set after the loop because each connected device that takes the state signals it, and
    // checkStateChangeResponse then recounts and overwrites checkState while others are still
    // changing.
    checkState = quint8(state);
    emit checkStateChange();
    return true;
}

void ZKGroup::destroyedResponse(QObject *groupDevice)
{
    emit dostroyDev(qobject_cast<ZKGroupDevice *>(groupDevice));
}

// A device without channels refuses setCheckState, so e takes such devices out of the total. With
// three devices, one of them empty, two checked give 2 == 3 - 1 and the group is Checked; one
// checked gives 1 < 2 and PartlyChecked.
void ZKGroup::checkStateChangeResponse()
{
    const qsizetype n = m_devices.size();
    qsizetype k = 0, p = 0, e = 0;
    for (const ZKGroupDevice *gd : std::as_const(m_devices)) {
        if (gd->channels().isEmpty())
            ++e;
        if (gd->checkState == Checked)
            ++k;
        else if (gd->checkState == PartlyChecked)
            ++p;
    }
    if (n == 0) {
        checkState = Unchecked;
    } else if (k > 0 && k < n - e) {
        checkState = PartlyChecked;
    } else if (k == 0 && p == 0) {
        checkState = Unchecked;
    }
    if (k == n - e)
        checkState = Checked;
    // Comes last so that one partly checked device wins over the count of checked ones.
    if (p > 0)
        checkState = PartlyChecked;
    emit checkStateChange();
}

void ZKGroup::loadDevices()
{
    ZKGroupDeviceTable table;
    deleteDevices();
    m_devices = table.loadGroupDevices(this);
    for (ZKGroupDevice *gd : std::as_const(m_devices)) {
        gd->setParent(this);
        gd->loadChannels();
        connect(gd, &ZKModel_Base::destroyedRequest, this, &ZKGroup::destroyedResponse);
        connect(gd, &ZKGroupDevice::checkStateChange, this, &ZKGroup::checkStateChangeResponse);
    }
}

void ZKGroup::removeDeviceAt(int index)
{
    if (index < 0 || index >= m_devices.size())
        return;
    ZKGroupDevice *gd = m_devices.at(index);
    gd->setParent(nullptr);
    bool deleted = false;
    {
        // The row goes first: if it cannot be deleted, the device gets its parent back and the
        // list stays as it was.
        ZKGroupDeviceTable table;
        deleted = table.deleteGroupDevice(gd);
    }
    if (!deleted) {
        gd->setParent(this);
        return;
    }
    if (gd->active)
        gd->setActive(false);
    m_devices.removeAt(index);
    delete gd;
}

void ZKGroup::removeDevice(ZKGroupDevice *groupDevice)
{
    const qsizetype i = m_devices.indexOf(groupDevice);
    if (i >= 0)
        removeDeviceAt(int(i));
}

int ZKGroup::findDeviceConflict(ZKGroupDevice *candidate, int mode) const
{
    if (!candidate || (mode != 0 && mode != 1))
        return 0;
    // This is -1 for a candidate not yet in the group, which is then compared with every device; a
    // member is never compared with itself.
    const qsizetype own = m_devices.indexOf(candidate);
    for (qsizetype i = 0; i < m_devices.size(); ++i) {
        if (i == own)
            continue;
        const ZKGroupDevice *gd = m_devices.at(i);
        if (mode == 0) {
            const ZKDevice *a = gd->device();
            const ZKDevice *b = candidate->device();
            if (a && b && a->Address == b->Address && a->Port == b->Port)
                return 1;
        } else if (gd->Name == candidate->Name) {
            return 2;
        }
    }
    return 0;
}

void ZKGroup::sortDevicesByName()
{
    std::stable_sort(m_devices.begin(), m_devices.end(),
                     [](const ZKGroupDevice *a, const ZKGroupDevice *b) { return a->Name < b->Name; });
}
