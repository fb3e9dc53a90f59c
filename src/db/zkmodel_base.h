#pragma once

#include <QObject>

// Common base of groups, group devices, group channels and devices: check states and the kind
// of item.
class ZKModel_Base : public QObject
{
    Q_OBJECT
public:
    enum ObjectType { GroupObject = 0, DeviceObject = 1, ChannelObject = 2 };
    enum CheckState { Unchecked = 0, PartlyChecked = 1, Checked = 2 };

    ZKModel_Base(int objectType, QObject *parent);

    virtual bool setCheckState(int state);

    quint8 checkState = 0;
    quint8 alarmCheckState = 0;
    int objectType = 0;

signals:
    // Emitted by a record just before it is deleted.
    void destroyedRequest(QObject *sender);
};
