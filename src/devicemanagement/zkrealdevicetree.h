#pragma once

#include <QList>
#include <QTreeWidget>

class ZKDevice;

// The real devices with their channels, the source side of the virtual device editor.
class ZKRealDeviceTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit ZKRealDeviceTree(QWidget *parent = nullptr);

    // Lists the devices that are not virtual and have channels, in the given order.
    void fill(const QList<ZKDevice *> &devices);
    // The device of the current item; for a channel item also its number. Without a current
    // item it tells the operator to select one and returns null.
    ZKDevice *selectedChannel(int *channelNo) const;
    // Every listed device, whatever is selected.
    QList<ZKDevice *> devices() const;

    // "Virtual channel 3"; the zero channel of a device that has one is the last, labelled 0.
    static QString channelLabel(const ZKDevice *device, int channelNo);
    // "channel" when the channel can be watched, else "channel-disconnect".
    static QString channelIcon(const ZKDevice *device, int channelNo);
};

// Shared look of both editor trees.
void setupEditorTree(QTreeWidget *tree);
QIcon editorIcon(const QString &name);
