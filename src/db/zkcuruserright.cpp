/*
 * Answers rights questions from lists read in the constructor, without going back to the database.
 * The public checks funnel into moduleRight(), deviceCheck() and channelCheck(), which share one
 * order: the super user passes, a failed load refuses, and then the stored entry decides. The
 * user's type is asked anew for each check, while the rights stay as loaded unless callers change
 * them through the lists or the remove methods.
 */
#include "zkcuruserright.h"

#include "zkchannelright.h"
#include "zkdeviceright.h"
#include "zkuser.h"
#include "zkuserbaseright.h"

#include "common/model_servicelocator.h"

ZKCurUserRight::ZKCurUserRight(ZKUser *user, QObject *parent)
    : QObject(parent)
{
    // Without a user there is nothing to load; marking the load as failed makes the stored entries
    // count for nothing.
    if (!user) {
        m_loadFailed = true;
        return;
    }
    m_type = user->Type;
    // Nothing is loaded for a super user: the lists stay empty and loadFailed() stays false, so an
    // empty list here does not mean a user without rights.
    if (user->Type == ZKUser::SuperUser)
        return;
    bool baseOk = false, channelsOk = false, devicesOk = false;
    {
        // Each table lives in its own block, so it stops counting as a reader as soon as its rows
        // are read.
        ZKUserBaseRightTable table;
        m_baseRight = table.getBaseRight(user, &baseOk);
    }
    {
        ZKChannelRightTable table;
        m_channelRights = table.getChannelRights(user, &channelsOk);
    }
    {
        ZKDeviceRightTable table;
        m_deviceRights = table.getDeviceRights(user, &devicesOk);
    }
    // One failed part spoils the whole: with the base and device rights loaded but the channels
    // not, the device checks refuse as well.
    m_loadFailed = !baseOk || !channelsOk || !devicesOk;
    if (m_loadFailed)
        qWarning("ZKCurUserRight: the rights of user %lld cannot be loaded; every check says no", user->ID);
}

ZKCurUserRight::~ZKCurUserRight()
{
    delete m_baseRight;
    qDeleteAll(m_channelRights);
    qDeleteAll(m_deviceRights);
}

// Prefers the type of the current user over the one stored at construction, so a change of type
// shows at the next check. The stored type serves while there is no current user.
int ZKCurUserRight::currentType() const
{
    const ZKUser *current = Model_ServiceLocator::curUser();
    return current ? current->Type : m_type;
}

bool ZKCurUserRight::isAdminOrSuper() const
{
    return currentType() != ZKUser::Operator;
}

bool ZKCurUserRight::isSuperUser() const
{
    return currentType() == ZKUser::SuperUser;
}

ZKDeviceRight *ZKCurUserRight::findDeviceRight(qint64 deviceId) const
{
    for (ZKDeviceRight *r : m_deviceRights)
        if (r->DeviceID == deviceId)
            return r;
    return nullptr;
}

ZKChannelRight *ZKCurUserRight::findChannelRight(qint64 groupChannelId) const
{
    for (ZKChannelRight *r : m_channelRights)
        if (r->GroupChannelID == groupChannelId)
            return r;
    return nullptr;
}

// Takes the pointer out of the list before deleting it, so the destructor cannot delete it again.
// Pointers from findDeviceRight() to this entry are invalid afterwards. Just the first match goes.
void ZKCurUserRight::removeDeviceRight(qint64 deviceId)
{
    if (ZKDeviceRight *r = findDeviceRight(deviceId)) {
        m_deviceRights.removeOne(r);
        delete r;
    }
}

void ZKCurUserRight::removeChannelRight(qint64 groupChannelId)
{
    if (ZKChannelRight *r = findChannelRight(groupChannelId)) {
        m_channelRights.removeOne(r);
        delete r;
    }
}

// The caller names the flag by a member pointer, so one body serves the module questions. The null
// test matters for an object built for a super user, whose base right was not loaded, once the
// current type is another.
bool ZKCurUserRight::moduleRight(bool ZKUserBaseRight::*field) const
{
    if (currentType() == ZKUser::SuperUser)
        return true;
    return !m_loadFailed && m_baseRight && m_baseRight->*field;
}

bool ZKCurUserRight::deviceCheck(qint64 deviceId, bool ZKDeviceRight::*field) const
{
    if (currentType() == ZKUser::SuperUser)
        return true;
    if (m_loadFailed)
        return false;
    const ZKDeviceRight *r = findDeviceRight(deviceId);
    return r && r->*field;
}

// The index is a position in ZKChannelRight::rights(). A missing entry gives noEntryAllowed, which
// is false unless the caller says otherwise; an entry that exists decides by its flag, and an
// index outside the list reads as false.
bool ZKCurUserRight::channelCheck(qint64 channelId, int index, bool noEntryAllowed) const
{
    if (currentType() == ZKUser::SuperUser)
        return true;
    if (m_loadFailed)
        return false;
    const ZKChannelRight *r = findChannelRight(channelId);
    if (!r)
        return noEntryAllowed;
    return r->rights().value(index);
}

bool ZKCurUserRight::hasDeviceRight() const { return moduleRight(&ZKUserBaseRight::DeviceOP); }
bool ZKCurUserRight::hasGroupRight() const { return moduleRight(&ZKUserBaseRight::GroupOP); }
bool ZKCurUserRight::hasLogRight() const { return moduleRight(&ZKUserBaseRight::LogOP); }
bool ZKCurUserRight::hasEmapRight() const { return moduleRight(&ZKUserBaseRight::EmapOP); }
bool ZKCurUserRight::hasLocalRecordScheduleRight() const { return moduleRight(&ZKUserBaseRight::LocalRecordSchuOP); }
bool ZKCurUserRight::hasAlarmConfigRight() const { return moduleRight(&ZKUserBaseRight::AlarmConfig); }
bool ZKCurUserRight::hasReportRight() const { return moduleRight(&ZKUserBaseRight::GetReportOP); }

bool ZKCurUserRight::canConfigDevice(qint64 id) const { return deviceCheck(id, &ZKDeviceRight::DeviceConfig); }
bool ZKCurUserRight::canDualtalk(qint64 id) const { return deviceCheck(id, &ZKDeviceRight::Dualtalk); }
// The numbers follow the order of rights(): 0 is LiveView and 7 is LocalPlayBack. Reordering that
// list without these calls would make a check read another right.
bool ZKCurUserRight::canLiveView(qint64 id) const { return channelCheck(id, 0); }
bool ZKCurUserRight::canPTZControl(qint64 id) const { return channelCheck(id, 1); }
bool ZKCurUserRight::canCapture(qint64 id) const { return channelCheck(id, 2); }
bool ZKCurUserRight::canRecord(qint64 id) const { return channelCheck(id, 3); }
bool ZKCurUserRight::canPlayback(qint64 id) const { return channelCheck(id, 4); }
bool ZKCurUserRight::canDownloadRecord(qint64 id) const { return channelCheck(id, 5); }
bool ZKCurUserRight::canRemoteRecord(qint64 id) const { return channelCheck(id, 6); }
// Passes true for a missing entry: a channel without a row may be played back locally, while a row
// with LocalPlayBack off refuses it.
bool ZKCurUserRight::canLocalPlayBack(qint64 id) const { return channelCheck(id, 7, true); }
