#pragma once

#include <QObject>

class ZKDevice;

// One channel of a virtual device: a channel of a real device shown under the virtual one
// (a row of TVirtualChannel).
class ZKVirtualChannel : public QObject
{
    Q_OBJECT
public:
    explicit ZKVirtualChannel(QObject *parent = nullptr) : QObject(parent) {}
    ~ZKVirtualChannel() override = default;

    // Copies every field, nothing of the QObject.
    ZKVirtualChannel &operator=(const ZKVirtualChannel &other);

    qint64 ID = -1;
    qint64 VirtualDeviceID = -1;
    qint64 RealDeviceID = -1;
    ZKDevice *realDevice = nullptr; // never stored
    int ChannelNo = -1;
    int RowNo = -1;
    bool markedForRemoval = false;
    bool isNew = false;

    // "%1(%2_%3)": UI text 1489, the real device's name and ChannelNo + 1.
    QString displayText() const;
};
