#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>

class QLabel;
class QPushButton;
class QTreeWidgetItem;
class ZKDevice;
class ZKRealDeviceTree;
class ZKVirtualDeviceTree;

// The editor's result: the virtual devices as composed, in order (copies of stored devices with
// their IDs, new devices with ID -1). The caller takes the devices over with takeDevices();
// devices left in it are deleted with it.
class ZKVirtualDeviceList : public QObject
{
    Q_OBJECT
public:
    explicit ZKVirtualDeviceList(const QList<ZKDevice *> &devices, QObject *parent = nullptr);
    ~ZKVirtualDeviceList() override;
    const QList<ZKDevice *> &devices() const { return m_devices; }
    QList<ZKDevice *> takeDevices();

private:
    QList<ZKDevice *> m_devices;
};

// Composes virtual devices out of channels of real devices. Edits only copies and marks on the
// live devices; OK hands a ZKVirtualDeviceList to the caller, which stores it.
class Widget_Device_Add_Virtual : public Widget_DialogBase
{
    Q_OBJECT
public:
    // The devices in the devices model's order.
    explicit Widget_Device_Add_Virtual(const QList<ZKDevice *> &devices, QWidget *parent = nullptr);

    ZKRealDeviceTree *realTree() const { return m_pTreeRealDev; }
    ZKVirtualDeviceTree *virtualTree() const { return m_pTreeVirtualDev; }
    QPushButton *modifyButton() const { return m_pBtnModify; }

private slots:
    void OnImport();
    void OnImportAll();
    void OnRightTreeItemClicked(QTreeWidgetItem *item, int column);
    void OnYes();
    void OnCancel();

private:
    QLabel *m_label;
    QLabel *m_label2;
    ZKRealDeviceTree *m_pTreeRealDev;
    ZKVirtualDeviceTree *m_pTreeVirtualDev;
    QPushButton *m_pBtnImport;
    QPushButton *m_pBtnImportAll;
    QPushButton *m_pBtnAdd;
    QPushButton *m_pBtnModify;
    QPushButton *m_pBtnDelete;
    QPushButton *m_pBtnOk;
    QPushButton *m_pBtnCancel;
};
