#pragma once

#include <QList>
#include <QObject>

class ZKChannelRight;
class ZKDeviceRight;
class ZKUser;
class ZKUserBaseRight;

// The logged-in user's rights, loaded once at login, answering every rights question of the
// views. The super user passes every check. When the rights of another user could not be
// loaded, every check says no (and the failure is logged).
class ZKCurUserRight : public QObject
{
    Q_OBJECT
public:
    explicit ZKCurUserRight(ZKUser *user, QObject *parent = nullptr);
    ~ZKCurUserRight() override;

    QList<ZKChannelRight *> &channelRights() { return m_channelRights; }
    QList<ZKDeviceRight *> &deviceRights() { return m_deviceRights; }
    bool loadFailed() const { return m_loadFailed; }

    bool isAdminOrSuper() const;
    bool canManageUsers() const { return isAdminOrSuper(); }
    bool isSuperUser() const;

    ZKDeviceRight *findDeviceRight(qint64 deviceId) const;
    ZKChannelRight *findChannelRight(qint64 groupChannelId) const;
    // Takes the entry out of the list (and deletes it); nothing when none matches.
    void removeDeviceRight(qint64 deviceId);
    void removeChannelRight(qint64 groupChannelId);

    bool hasDeviceRight() const;
    bool hasGroupRight() const;
    bool hasLogRight() const;
    bool hasEmapRight() const;
    bool hasLocalRecordScheduleRight() const;
    bool hasAlarmConfigRight() const;
    bool hasReportRight() const;

    bool canConfigDevice(qint64 deviceId) const;
    bool canDualtalk(qint64 deviceId) const;
    bool canLiveView(qint64 groupChannelId) const;
    bool canPTZControl(qint64 groupChannelId) const;
    bool canCapture(qint64 groupChannelId) const;
    bool canRecord(qint64 groupChannelId) const;
    bool canPlayback(qint64 groupChannelId) const;
    bool canDownloadRecord(qint64 groupChannelId) const;
    bool canRemoteRecord(qint64 groupChannelId) const;
    // No entry for the channel: allowed (after a successful load).
    bool canLocalPlayBack(qint64 groupChannelId) const;

    // The same checks for any record with an ID (ZKDevice, ZKGroupChannel); null says no.
    template <typename T> ZKDeviceRight *findDeviceRight(const T *device) const { return device ? findDeviceRight(qint64(device->ID)) : nullptr; }
    template <typename T> ZKChannelRight *findChannelRight(const T *channel) const { return channel ? findChannelRight(qint64(channel->ID)) : nullptr; }
    template <typename T> void removeDeviceRight(const T *device) { if (device) removeDeviceRight(qint64(device->ID)); }
    template <typename T> void removeChannelRight(const T *channel) { if (channel) removeChannelRight(qint64(channel->ID)); }
    template <typename T> bool canConfigDevice(const T *d) const { return d && canConfigDevice(qint64(d->ID)); }
    template <typename T> bool canDualtalk(const T *d) const { return d && canDualtalk(qint64(d->ID)); }
    template <typename T> bool canLiveView(const T *c) const { return c && canLiveView(qint64(c->ID)); }
    template <typename T> bool canPTZControl(const T *c) const { return c && canPTZControl(qint64(c->ID)); }
    template <typename T> bool canCapture(const T *c) const { return c && canCapture(qint64(c->ID)); }
    template <typename T> bool canRecord(const T *c) const { return c && canRecord(qint64(c->ID)); }
    template <typename T> bool canPlayback(const T *c) const { return c && canPlayback(qint64(c->ID)); }
    template <typename T> bool canDownloadRecord(const T *c) const { return c && canDownloadRecord(qint64(c->ID)); }
    template <typename T> bool canRemoteRecord(const T *c) const { return c && canRemoteRecord(qint64(c->ID)); }
    template <typename T> bool canLocalPlayBack(const T *c) const { return c && canLocalPlayBack(qint64(c->ID)); }

private:
    int currentType() const;
    bool moduleRight(bool ZKUserBaseRight::*field) const;
    bool deviceCheck(qint64 deviceId, bool ZKDeviceRight::*field) const;
    bool channelCheck(qint64 channelId, int index, bool noEntryAllowed = false) const;

    QList<ZKChannelRight *> m_channelRights;
    QList<ZKDeviceRight *> m_deviceRights;
    ZKUserBaseRight *m_baseRight = nullptr;
    int m_type = 2;
    bool m_loadFailed = false;
};
