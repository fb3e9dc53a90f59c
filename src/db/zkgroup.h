#pragma once

#include "zkmodel_base.h"

#include <QList>
#include <QString>

class ZKGroupDevice;

// A named group of devices (a row of TGroup); owns its group devices.
class ZKGroup : public ZKModel_Base
{
    Q_OBJECT
public:
    // A row read from TGroup; the reader sets ID, Name and OrderNum.
    explicit ZKGroup(QObject *parent);
    // A new group.
    ZKGroup(const QString &name, ushort orderNum, QObject *parent);
    // Detached copy for the local-playback tree: ID and Name only.
    ZKGroup(const ZKGroup &other, QObject *parent);
    ~ZKGroup() override;

    QList<ZKGroupDevice *> &devices() { return m_devices; }
    const QList<ZKGroupDevice *> &devices() const { return m_devices; }
    ZKGroupDevice *deviceAt(int i) const;

    bool setCheckState(int state) override;

    // Reloads the group devices (and their channels) from the database.
    void loadDevices();
    void removeDeviceAt(int index);
    void removeDevice(ZKGroupDevice *groupDevice);
    // 0 no conflict; mode 0 same address and port -> 1; mode 1 same name -> 2.
    int findDeviceConflict(ZKGroupDevice *candidate, int mode) const;
    // Stable sort by Name (case-sensitive); only the in-memory order changes.
    void sortDevicesByName();

    qint64 ID = 0;
    QString Name;
    ushort OrderNum = 0;
    int recordCheckState = 0;

signals:
    void checkStateChange();
    void dostroyDev(ZKGroupDevice *waitDestroy);

public slots:
    void destroyedResponse(QObject *groupDevice);
    void checkStateChangeResponse();

private:
    void deleteDevices();

    QList<ZKGroupDevice *> m_devices;
};
