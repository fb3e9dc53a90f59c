/*
 * Builds an editor with two trees, in which channels of real devices on the left are put into
 * virtual devices on the right. Both trees are filled from the same device list; the import
 * buttons carry the left tree's selection or all its devices to the right tree, while add, modify
 * and delete act on the right tree directly. OK moves the composed devices out of the right tree
 * into a ZKVirtualDeviceList and sends it with doneRequest, whereas Cancel sends null. The list
 * owns its devices until takeDevices() is called.
 */
#include "widget_device_add_virtual.h"

#include "zkrealdevicetree.h"
#include "zkvirtualdevicetree.h"

#include "common/uitexttable.h"
#include "device/session/zkdevice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
constexpr int kTextRealDevices = 972;
constexpr int kTextImport = 973;
constexpr int kTextImportAll = 974;
constexpr int kTextVirtualDevices = 975;
constexpr int kTextAdd = 1627;
constexpr int kTextModify = 1628;
constexpr int kTextDelete = 1629;
constexpr int kDeviceAddVirtualTextOk = 1498;
constexpr int kDeviceAddVirtualTextCancel = 1496;

// The name is a parameter because the import and edit buttons share "pushbutton", while OK and
// Cancel carry names of their own.
QPushButton *makeButton(int text, QWidget *parent, const QString &objectName)
{
    auto *b = new QPushButton(uiText(text), parent);
    b->setObjectName(objectName);
    return b;
}
} // namespace

// Copies the pointers, not the devices, and becomes their owner: the caller must not delete them
// afterwards.
ZKVirtualDeviceList::ZKVirtualDeviceList(const QList<ZKDevice *> &devices, QObject *parent)
    : QObject(parent), m_devices(devices)
{
}

ZKVirtualDeviceList::~ZKVirtualDeviceList()
{
    // Frees just what was not taken; after takeDevices() the list is empty and nothing is deleted.
    qDeleteAll(m_devices);
}

QList<ZKDevice *> ZKVirtualDeviceList::takeDevices()
{
    // The pointers are saved before the member is emptied, so each device has one owner. A second
    // call returns an empty list.
    QList<ZKDevice *> result = m_devices;
    m_devices.clear();
    return result;
}

Widget_Device_Add_Virtual::Widget_Device_Add_Virtual(const QList<ZKDevice *> &devices, QWidget *parent)
    : Widget_DialogBase(parent)
{
    setObjectName(QStringLiteral("Widget_Device_Add_Virtual"));
    setFixedSize(700, 500);

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_4"));
    auto *columns = new QHBoxLayout;
    columns->setObjectName(QStringLiteral("horizontalLayout_3"));

    auto *left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout_3"));
    m_label = new QLabel(uiText(kTextRealDevices), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setMinimumHeight(23);
    m_pTreeRealDev = new ZKRealDeviceTree(this);
    left->addWidget(m_label);
    left->addWidget(m_pTreeRealDev);

    auto *middle = new QVBoxLayout;
    middle->setObjectName(QStringLiteral("verticalLayout"));
    m_pBtnImport = makeButton(kTextImport, this, QStringLiteral("pushbutton"));
    m_pBtnImportAll = makeButton(kTextImportAll, this, QStringLiteral("pushbutton"));
    // Equal expanding spacers above and below keep the two import buttons at mid height between
    // the trees.
    middle->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    middle->addWidget(m_pBtnImport);
    middle->addWidget(m_pBtnImportAll);
    middle->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_2"));
    m_label2 = new QLabel(uiText(kTextVirtualDevices), this);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_label2->setMinimumHeight(23);
    auto *editRow = new QHBoxLayout;
    editRow->setObjectName(QStringLiteral("horizontalLayout"));
    editRow->setContentsMargins(10, 0, 0, 0);
    m_pBtnAdd = makeButton(kTextAdd, this, QStringLiteral("pushbutton"));
    m_pBtnModify = makeButton(kTextModify, this, QStringLiteral("pushbutton"));
    m_pBtnDelete = makeButton(kTextDelete, this, QStringLiteral("pushbutton"));
    const QList<QPair<QPushButton *, QString>> icons = {
        {m_pBtnAdd, QStringLiteral("add")}, {m_pBtnModify, QStringLiteral("modify")}, {m_pBtnDelete, QStringLiteral("delete")}};
    // The loop also adds the buttons to the row, so the order of the list above is their order
    // from left to right.
    for (const auto &[button, icon] : icons) {
        button->setIcon(editorIcon(icon));
        button->setIconSize(QSize(18, 18));
        editRow->addWidget(button);
    }
    m_pTreeVirtualDev = new ZKVirtualDeviceTree(this);
    right->addWidget(m_label2);
    right->addLayout(editRow);
    right->addWidget(m_pTreeVirtualDev);

    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);

    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
    bottom->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnOk = makeButton(kDeviceAddVirtualTextOk, this, QStringLiteral("m_pBtnOk"));
    m_pBtnCancel = makeButton(kDeviceAddVirtualTextCancel, this, QStringLiteral("m_pBtnCancel"));
    m_pBtnOk->setMinimumWidth(75);
    m_pBtnCancel->setMinimumWidth(75);
    bottom->addWidget(m_pBtnOk);
    bottom->addWidget(m_pBtnCancel);

    outer->addLayout(columns);
    outer->addLayout(bottom);

    // These slots belong to the tree itself, so the dialog takes no part in editing. The tree must
    // exist before it is connected.
    connect(m_pBtnAdd, &QPushButton::clicked, m_pTreeVirtualDev, &ZKVirtualDeviceTree::OnAddDev);
    connect(m_pBtnModify, &QPushButton::clicked, m_pTreeVirtualDev, &ZKVirtualDeviceTree::OnModify);
    connect(m_pBtnDelete, &QPushButton::clicked, m_pTreeVirtualDev, &ZKVirtualDeviceTree::OnDelete);
    connect(m_pBtnImport, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnImport);
    connect(m_pBtnImportAll, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnImportAll);
    connect(m_pTreeVirtualDev, &QTreeWidget::itemClicked, this, &Widget_Device_Add_Virtual::OnRightTreeItemClicked);
    connect(m_pBtnOk, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnYes);
    connect(m_pBtnCancel, &QPushButton::clicked, this, &Widget_Device_Add_Virtual::OnCancel);

    m_pTreeRealDev->fill(devices);
    m_pTreeVirtualDev->fill(devices);
}

void Widget_Device_Add_Virtual::OnImport()
{
    // Starts at -1, which is what importChannels receives if selectedChannel returns a device
    // without setting a number. A null device means there is nothing to import.
    int channelNo = -1;
    if (ZKDevice *device = m_pTreeRealDev->selectedChannel(&channelNo))
        m_pTreeVirtualDev->importChannels(device, channelNo, true);
}

void Widget_Device_Add_Virtual::OnImportAll()
{
    // Takes the devices from the left tree, whatever is selected there; an empty tree leaves the
    // right one untouched.
    const QList<ZKDevice *> devices = m_pTreeRealDev->devices();
    if (!devices.isEmpty())
        m_pTreeVirtualDev->importAll(devices);
}

void Widget_Device_Add_Virtual::OnRightTreeItemClicked(QTreeWidgetItem *item, int)
{
    // An item without a parent is at the top level. Clicking one enables Modify, and clicking an
    // item below it disables the button.
    m_pBtnModify->setEnabled(item && !item->parent());
}

void Widget_Device_Add_Virtual::OnYes()
{
    // The new list gets no parent, so it outlives this dialog and the receiver has to delete it.
    // Devices the receiver wants to keep must be taken out first.
    emit doneRequest(ResultAccept, new ZKVirtualDeviceList(m_pTreeVirtualDev->takeDevices()));
}

void Widget_Device_Add_Virtual::OnCancel()
{
    // Nothing is taken from the right tree here, so the caller receives no devices.
    emit doneRequest(ResultCancel, nullptr);
}
