#pragma once

#include "device/session/zkdevice.h"

#include "devicelistfile.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class GroupView;
class QComboBox;
class QItemSelection;
class QItemSelectionModel;
class QLabel;
class QModelIndex;
class QPushButton;
class QScrollArea;
class Widget_Device_Items;
class ZKGroup;

// The device and group editor page ("import"): the device item list beside the group tree. The
// operator adds devices by hand or from a LAN search, composes virtual devices, moves chosen
// devices or channels into groups, edits groups, and writes or reads the device-list file.
// Devices and groups change only through the shared models.
class Widget_Wizard_ImportGroup : public QFrame
{
    Q_OBJECT
public:
    // Asks for the file to write (save true) or to read; an empty answer ends the operation.
    // Tests install their own; the default is a file dialog.
    using FileChooser = std::function<QString(QWidget *parent, bool save, const QString &suggested)>;
    static void setFileChooser(FileChooser chooser);

    explicit Widget_Wizard_ImportGroup(QWidget *parent = nullptr);
    ~Widget_Wizard_ImportGroup() override;

    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }

    Widget_Device_Items *deviceItems() const { return m_pDeviceListItem; }
    GroupView *groupView() const { return m_groupView; }
    QPushButton *button(const QString &objectName) const;
    QString lastNotice() const { return m_lastNotice; }

    // The file operations. exportTo writes the whole file or nothing (readable by its owner
    // only), with the passwords sealed under the passphrase when one is given; importFrom
    // refuses a damaged file whole, with a message, and asks for the passphrase of a file with
    // sealed passwords (a wrong one imports nothing).
    bool exportTo(const QString &path, const QString &passphrase = QString());
    bool importFrom(const QString &path);
    void readDeviceList(const DeviceListFile::Contents &contents);

public slots:
    void refresh(QList<ZKDevice *> devices, int flag);
    void showall();
    void hideall();
    void showOnlineDev();
    void addDevice();
    void importSelected();
    void importAll();
    void currentIndexChangedResponse(int index);
    void selectionChangedResponse(const QItemSelection &selected, const QItemSelection &deselected);
    void treeItemGroupDevMapToRealDev(const QModelIndex &index);
    void curuserChangeRes();
    void addVirtualDevice();
    void modifyVirtualDeviceRequest();
    void exportDevice();
    void importDevice();
    void inportVirtualDevice(QList<QStringList> channallist, QList<QString> Virtualdevname);
    void SortClicked();
    void GroupSortClicked();

private:
    void buildForm();
    void ensureDefaultGroup();
    void createViews();
    void createConnections();
    void retranslateTexts();
    void applyUserRights();
    void fillDeviceFilter();
    void setButtonIcons();
    void notify(const QString &text);
    void notify(int textId);
    QModelIndex importTarget() const;
    ZKDevice *resolveDevice(const QString &name, bool realOnly) const;
    void addListedChannels(ZKDevice *device, const QList<DeviceListFile::GroupChannelEntry> &listed,
                           ZKGroup *group);

    QLabel *m_label2;
    QComboBox *m_deviceFilter;
    QPushButton *m_addVirtual;
    QPushButton *m_addDevice;
    QPushButton *m_showOnline;
    QPushButton *m_allShow;
    QPushButton *m_allHide;
    QScrollArea *m_scrollArea;
    QPushButton *m_importBtn;
    QPushButton *m_importAllBtn;
    QPushButton *m_exportDevice;
    QPushButton *m_importDevice;
    QPushButton *m_sort;
    QLabel *m_label;
    QPushButton *m_addGroup;
    QPushButton *m_modifyGroup;
    QPushButton *m_deleteGroup;
    QPushButton *m_sortGroup;

    Widget_Device_Items *m_pDeviceListItem = nullptr;
    GroupView *m_groupView = nullptr;
    QItemSelectionModel *m_selection = nullptr;

    // Import work lists.
    QList<QStringList> m_channelLists;
    QList<QString> m_virtualNames;
    QList<QPointer<ZKDevice>> m_virtualDevices;
    // Names in the file and the devices this import stored (or found) for them: channels and
    // group members follow a renamed device.
    QHash<QString, QPointer<ZKDevice>> m_importedNames;

    QPointer<QWidget> m_parentWindow;
    bool m_virtualEditMode = false;
    QString m_lastNotice;
};

// Registers the page kind "import" with the main window and installs the group tree's
// open-channel answers from the device message distributor.
void registerImportGroupPages();
